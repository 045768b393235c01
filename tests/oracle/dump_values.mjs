// Prints every ordinary table as mdb-reader reads it:
// {"table": {"columns": [...], "rows": [[...], ...]}}. Binary values become
// {"hex": "..."} and dates {"ms": milliseconds since 1970 UTC}, so the
// caller compares exact numbers rather than formatted text.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const reader = new MDBReader(readFileSync(process.argv[2]));
const out = {};
const plain = (v) => {
  if (v instanceof Date) return { ms: v.getTime() };
  if (Buffer.isBuffer(v)) return { hex: v.toString("hex") };
  return v === undefined ? null : v;
};
for (const name of reader.getTableNames()) {
  const table = reader.getTable(name);
  const columns = table.getColumnNames();
  out[name] = { columns, rows: table.getData().map((row) => columns.map((c) => plain(row[c]))) };
}
console.log(JSON.stringify(out));
