// Feeds stream files to xterm.js's headless terminal (80x24, 2,000 lines of scroll-back, as
// bench_byte_path keeps) in the 8 KB pieces the receive ring hands over, and prints MB/s
// (10^6 bytes per second, the median of the runs after one that warms up) for each file.
//
// Usage: node bench/xterm_headless.js MODULE_FOLDER RUNS FILE...
//   MODULE_FOLDER holds node_modules/@xterm/headless (bench/headless_streams.sh installs it
//   into the build folder).
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleFolder, runsText, ...files] = process.argv.slice(2);
const { Terminal } = require(path.join(path.resolve(moduleFolder), 'node_modules', '@xterm', 'headless'));
const runs = Math.max(1, parseInt(runsText, 10) || 1);
const piece = 8191;

function once(bytes) {
  return new Promise((resolve) => {
    const term = new Terminal({ cols: 80, rows: 24, scrollback: 2000, allowProposedApi: true });
    const start = process.hrtime.bigint();
    for (let at = 0; at < bytes.length; at += piece) {
      const last = at + piece >= bytes.length;
      // The terminal parses asynchronously; the last piece's callback comes once all is done.
      term.write(bytes.subarray(at, Math.min(at + piece, bytes.length)), last ? () => {
        const seconds = Number(process.hrtime.bigint() - start) / 1e9;
        term.dispose();
        resolve(bytes.length / seconds / 1e6);
      } : undefined);
    }
  });
}

(async () => {
  for (const file of files) {
    const bytes = new Uint8Array(fs.readFileSync(file));
    const figures = [];
    // One run first that is not counted, so that the figures are of compiled code.
    await once(bytes);
    for (let r = 0; r < runs; r++) figures.push(await once(bytes));
    figures.sort((a, b) => a - b);
    const mid = figures.length % 2 ? figures[(figures.length - 1) / 2]
      : (figures[figures.length / 2 - 1] + figures[figures.length / 2]) / 2;
    console.log(`${path.basename(file)} ${mid.toFixed(2)}`);
  }
})();
