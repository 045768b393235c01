// Prints {"table": rows, ...} for the ordinary tables of a database, as the
// mdb-reader package reads them (every row scanned, not the stored count).
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const reader = new MDBReader(readFileSync(process.argv[2]));
const counts = {};
for (const name of reader.getTableNames()) counts[name] = reader.getTable(name).getData().length;
console.log(JSON.stringify(counts));
