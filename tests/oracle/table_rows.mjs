// Prints {"table": [[...], ...], ...} for every table of a database, system
// tables included, as mdb-reader reads them: Large Numbers as decimal
// strings, dates as {"ms": ...}, binary values as {"hex": ...}, attachments
// as lists of {"name", "type", "hex"}. A table it cannot read is
// {"table": {"error": "..."}}, so the others are still compared.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const reader = new MDBReader(readFileSync(process.argv[2]));
const plain = (v) => {
  if (typeof v === "bigint") return v.toString();
  if (v instanceof Date) return { ms: v.getTime() };
  if (Buffer.isBuffer(v)) return { hex: v.toString("hex") };
  if (Array.isArray(v))
    return v.map((a) => ({ name: a.name, type: a.type, hex: Buffer.from(a.data).toString("hex") }));
  return v === undefined ? null : v;
};
const out = {};
for (const name of reader.getTableNames({ normalTables: true, systemTables: true })) {
  try {
    const table = reader.getTable(name);
    const columns = table.getColumnNames();
    out[name] = table.getData().map((row) => columns.map((c) => plain(row[c])));
  } catch (e) {
    out[name] = { error: String(e && e.message ? e.message : e) };
  }
}
console.log(JSON.stringify(out));
