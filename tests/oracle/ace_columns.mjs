// Prints the chosen columns of one table as mdb-reader reads them, as JSON
// rows: Large Numbers as decimal strings, attachments as lists of
// {"name", "type", "hex"} (the file's bytes as mdb-reader unwraps them).
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, table, ...columns] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
const plain = (v) => {
  if (typeof v === "bigint") return v.toString();
  if (Array.isArray(v))
    return v.map((a) => ({ name: a.name, type: a.type, hex: Buffer.from(a.data).toString("hex") }));
  return v === undefined ? null : v;
};
const rows = reader.getTable(table).getData({ columns });
console.log(JSON.stringify(rows.map((row) => columns.map((c) => plain(row[c])))));
