// The mdb-reader side of bench/compare: reads rows the way a user of the
// package would and prints how many it read.
//   node mdb_reader_run.mjs FILE            every row of every ordinary table
//   node mdb_reader_run.mjs FILE TABLE [N]  the table's rows (the first N)
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, table, limit] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
let rows = 0;
for (const name of table ? [table] : reader.getTableNames()) {
  const options = limit ? { rowLimit: Number(limit) } : {};
  rows += reader.getTable(name).getData(options).length;
}
console.log(rows);
