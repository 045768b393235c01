"""Every test of the suite (but the two that look at the user's own folders)
runs with HOME, the XDG folders and TMPDIR inside the build folder, and
between those two. Reads `ctest --show-only=json-v1` on standard input.
   tests_are_isolated.py BUILD_DIR TEST_HOMES < listing.json"""
import json
import sys

build, homes = sys.argv[1], sys.argv[2]
WANTED = ["HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"]
EXEMPT = {"suite.user_config_before", "suite.user_config_after"}


def problems(test):
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    changes = dict(m.split("=", 1) for m in props.get("ENVIRONMENT_MODIFICATION", []))
    plain = dict(e.split("=", 1) for e in props.get("ENVIRONMENT", []))
    for name in WANTED:
        if name in plain:
            yield f"ENVIRONMENT sets {name} itself"
        value = changes.get(name, "unset")
        if not value.startswith(f"set:{build}/"):
            yield f"{name} is not set inside the build folder ({value})"
    if not changes.get("HOME", "").startswith(f"set:{homes}/"):
        yield f"HOME is not a folder of its own under {homes}"
    if "user_config" not in props.get("FIXTURES_REQUIRED", []):
        yield "it does not run between the two checks of the user's folders"


tests = json.load(sys.stdin)["tests"]
found = [f"{t['name']}: {p}" for t in tests if t["name"] not in EXEMPT for p in problems(t)]
print("\n".join(found), file=sys.stderr)
print(f"{len(tests)} tests, {len(found)} problems")
sys.exit(1 if found else 0)
