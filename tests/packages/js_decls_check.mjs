// Checks the installed quarvel package against its TypeScript declarations:
// every class member that quarvel.d.ts declares exists in the runtime (on
// the class or its prototype), and every value quarvel.d.mts exports is
// exported by quarvel.mjs and is the same object as through require.
// Run from a project that has the package installed; prints "ok decls".
import { createRequire } from 'module';
import { readFileSync } from 'fs';
import * as esm from 'quarvel';

const require = createRequire(import.meta.url + '/');
const { quarvel } = require('quarvel');
const dir = require.resolve('quarvel').replace(/[^/]*$/, '');
const faults = [];

const dts = readFileSync(dir + 'quarvel.d.ts', 'utf8');
for (const [, name, body] of dts.matchAll(/\n  class (\w+) \{\n([^]*?)\n  \}/g)) {
  for (const [, isStatic, member] of body.matchAll(
           /^ {4}(static )?(?:readonly )?(\w+)[(<:]/gm)) {
    const holder = isStatic ? quarvel[name] : quarvel[name].prototype;
    if (member === 'constructor' || member === 'low' || member === 'high') {
      continue;  // the constructor's own fields
    }
    if (!(member in holder)) faults.push(name + '.' + member + ': not defined');
  }
}
for (const [, name] of dts.matchAll(/^  (?:const|enum|class) (\w+)/gm)) {
  if (!(name in quarvel)) faults.push('quarvel.' + name + ': not defined');
}
const dmts = readFileSync(dir + 'quarvel.d.mts', 'utf8');
for (const [, name] of dmts.matchAll(/^export declare const (\w+)/gm)) {
  if (!(name in esm) || esm[name] !== quarvel[name]) {
    faults.push(name + ': not exported by import');
  }
}
if (esm.default !== quarvel || esm.quarvel !== quarvel) {
  faults.push('default and quarvel exports differ from require');
}
if (faults.length) {
  console.log(faults.join('\n'));
  process.exit(1);
}
console.log('ok decls');
