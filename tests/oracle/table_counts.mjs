// Prints {"table": rows, ...} for every table of a database, system tables
// included, as the mdb-reader package reads them (every row scanned); a table
// it cannot read is {"table": {"error": "..."}}, so the other tables still count.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const reader = new MDBReader(readFileSync(process.argv[2]));
const counts = {};
for (const name of reader.getTableNames({ normalTables: true, systemTables: true })) {
  try {
    counts[name] = reader.getTable(name).getData().length;
  } catch (e) {
    counts[name] = { error: String(e && e.message ? e.message : e) };
  }
}
console.log(JSON.stringify(counts));
