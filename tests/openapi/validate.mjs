// Validates an OpenAPI file with @apidevtools/swagger-parser and checks
// that its operations are exactly the routes given.
//   node validate.mjs OPENAPI.json ROUTES.json   (ROUTES: ["GET /api", ...])
import { readFileSync } from 'node:fs';
import SwaggerParser from '@apidevtools/swagger-parser';

const [description, routes] = process.argv.slice(2).map((f) => JSON.parse(readFileSync(f, 'utf8')));
try {
  await SwaggerParser.validate(structuredClone(description));
} catch (error) {
  console.error(`invalid: ${error.message}`);
  process.exit(1);
}
const described = [];
for (const [path, item] of Object.entries(description.paths)) {
  for (const method of Object.keys(item)) {
    described.push(`${method.toUpperCase()} ${path}`);
  }
}
const missing = routes.filter((route) => !described.includes(route));
const extra = described.filter((route) => !routes.includes(route));
if (description.openapi !== '3.1.0' || missing.length || extra.length) {
  console.error(`version ${description.openapi}; not described: ${missing}; not routed: ${extra}`);
  process.exit(1);
}
console.log(`valid: ${described.length} operations, one for each route`);
