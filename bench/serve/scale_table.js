// The table of bench/serve/scale.sh: for each class size, whether every
// session lived, the key-to-screen tail, and the server's share of each
// learner beside that at the smallest size.
'use strict';
const fs = require('node:fs');
const runs = process.argv.slice(2).map((file) => { try { return JSON.parse(fs.readFileSync(file, 'utf8')); } catch { return {}; } });
const first = runs.find((r) => r.learners) || {};
console.log(`A whole school on one server: wardround-serve alone, learners spread over client processes, a key every ${first.think_ms ?? '?'} ms or so`);
console.log('| Learners | client processes | failed sessions | key to screen p99 (<= 5 ms) | server CPU per key | server KB per learner | verdict |');
console.log('|---|---|---|---|---|---|---|');
for (const r of runs) {
  if (!r.learners) { console.log('| ? | - | not measured | - | - | - | - |'); continue; }
  // The server's share per learner: no higher than at the smallest class
  // (a tenth more for the noise of a shared machine).
  const share = r.server_cpu_us_per_key <= first.server_cpu_us_per_key * 1.1 &&
    r.kb_server_process_per_session <= Math.max(first.kb_server_process_per_session * 1.1, first.kb_server_process_per_session + 8);
  const ok = r.failed_sessions === 0 && r.latency_ms_p99 <= 5 && share;
  console.log(`| ${r.learners} | ${r.client_processes} | ${r.failed_sessions} | ${r.latency_ms_p99} ms (median ${r.latency_ms_median}) | ` +
    `${r.server_cpu_us_per_key} us (${r.server_cpu_percent_of_a_core} % of a core) | ${r.kb_server_process_per_session} KB | ` +
    `${ok ? 'meets' : 'MISSES'} |`);
}
