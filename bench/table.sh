#!/bin/sh
# Prints the table of results.txt (lines "NAME VALUE" written by run.sh):
# what was measured, the figure, the target, the figure divided by the
# target, and whether it meets the target.
#   bench/table.sh RESULTS_FILE
set -eu
awk '
{ r[$1] = $2 }
function have(k) { return (k in r) && r[k] != "" }
function line(what, measured, target, ratio, verdict) {
  printf "| %-58s | %-24s | %-16s | %-6s | %-7s |\n", what, measured, target, ratio, verdict
}
# at most / at least a limit; the ratio is figure / limit.
function most(what, k, unit, limit, fmt) {
  if (!have(k)) { line(what, "n/a", "<= " limit " " unit, "-", "-"); return }
  line(what, sprintf(fmt " %s", r[k], unit), "<= " limit " " unit, sprintf("%.2f", r[k] / limit),
       r[k] <= limit ? "meets" : "MISSES")
}
function least(what, k, unit, limit, fmt) {
  if (!have(k)) { line(what, "n/a", ">= " limit " " unit, "-", "-"); return }
  line(what, sprintf(fmt " %s", r[k], unit), ">= " limit " " unit, sprintf("%.2f", r[k] / limit),
       r[k] >= limit ? "meets" : "MISSES")
}
function below(what, k, unit, limit, fmt) {
  if (!have(k)) { line(what, "n/a", "< " limit " " unit, "-", "-"); return }
  line(what, sprintf(fmt " %s", r[k], unit), "< " limit " " unit, sprintf("%.2f", r[k] / limit),
       r[k] < limit ? "meets" : "MISSES")
}
function zero(what, k, unit) {
  if (!have(k)) { line(what, "n/a", "0 " unit, "-", "-"); return }
  line(what, r[k] " " unit, "0 " unit, "-", r[k] == 0 ? "meets" : "MISSES")
}
# ours / the peer, against a fraction of the peer.
function versus(what, ours, peer, fraction, label, unit) {
  if (unit == "") unit = "ms"
  if (!have(ours) || !have(peer)) { line(what, "n/a (no peer)", "<= " label " of it", "-", "-"); return }
  q = r[ours] / r[peer]
  line(what, sprintf("%.1f / %.1f %s = %.3f", r[ours], r[peer], unit, q), "<= " label " (" sprintf("%.3f", fraction) ")",
       sprintf("%.2f", q / fraction), q <= fraction ? "meets" : "MISSES")
}
# Bytes to the terminal for one kind of change: at most the count of ncurses for
# the same screens (drawn by bench_ncurses_peer in the same run), and at
# most `limit` where one is set.
function bytes(what, k, limit,    ours, peer, q, ok) {
  ours = "bytes_" k; peer = "ncurses_" k
  if (!have(ours)) { line(what, "n/a", "<= ncurses", "-", "-"); return }
  if (!have(peer)) { if (limit) most(what, ours, "B", limit, "%d"); else line(what, r[ours] " B", "<= ncurses", "-", "-"); return }
  q = r[ours] / r[peer]
  ok = q <= 1 && (!limit || r[ours] <= limit)
  line(what, sprintf("%d / %d B (ncurses)", r[ours], r[peer]), "<= ncurses" (limit ? ", <= " limit : ""),
       sprintf("%.2f", q), ok ? "meets" : "MISSES")
}
# Loading another number of facts: time and memory per fact, above what a
# process loading one fact takes, against those of the 200,000; linear while
# within half as much again.
function growth(count, suffix, n,    t, m, t0, m0) {
  t = "load_process" suffix "_ms"; m = "load_process" suffix "_rss_mb"
  if (!have(t) || !have(m) || !have("load_process_ms") || !have("load_process_rss_mb") ||
      !have("load_process_1_ms") || !have("load_process_1_rss_mb")) {
    line("Load " count " facts, whole process", "n/a", "linear", "-", "-"); return
  }
  t0 = r["load_process_1_ms"]; m0 = r["load_process_1_rss_mb"]
  q = ((r[t] - t0) / n) / ((r["load_process_ms"] - t0) / 200000)
  p = ((r[m] - m0) / n) / ((r["load_process_rss_mb"] - m0) / 200000)
  line("Load " count " facts, whole process: time, peak memory", sprintf("%.1f ms, %.1f MB", r[t], r[m]),
       "linear (x1.5)", sprintf("%.2f %.2f", q, p), (q <= 1.5 && p <= 1.5) ? "meets" : "MISSES")
}
END {
  line("What", "Measured", "Target", "Ratio", "Verdict")
  print "|------------------------------------------------------------|--------------------------|------------------|--------|---------|"
  size = have("fact_file_mb") ? " (" r["fact_file_mb"] " MB)" : ""
  most("Load 200,000 facts" size ", load_facts in-process", "load_inprocess_ms", "ms", 50, "%.1f")
  most("  of it parse_facts alone, from memory", "parse_inprocess_ms", "ms", 50, "%.1f")
  most("Emptying case_db of the 200,000 facts", "empty_case_ms", "ms", 5, "%.1f")
  most("Load 200,000 facts, whole process: time", "load_process_ms", "ms", 50, "%.1f")
  most("Load 200,000 facts, whole process: peak memory", "load_process_rss_mb", "MB", 48, "%.1f")
  versus("  beside SWI-Prolog qcompiled (.qlf), in-process", "load_inprocess_ms", "swipl_qlf_ms", 1 / 3, "1/3")
  versus("  beside SWI-Prolog consult, in-process", "load_inprocess_ms", "swipl_consult_ms", 1 / 50, "1/50")
  versus("  beside SWI-Prolog qcompiled (.qlf), whole process", "load_process_ms", "swipl_qlf_process_ms", 1 / 3, "1/3")
  versus("  beside SWI-Prolog consult, whole process", "load_process_ms", "swipl_consult_process_ms", 1 / 50, "1/50")
  versus("  peak memory beside SWI-Prolog qcompiled, whole process", "load_process_rss_mb", "swipl_qlf_process_rss_mb", 1 / 3, "1/3", "MB")
  if (have("load_process_1_ms"))
    line("Load 1 fact, whole process: what a process costs",
         sprintf("%.1f ms, %.1f MB", r["load_process_1_ms"], r["load_process_1_rss_mb"]), "-", "-", "-")
  growth("20,000", "_20K", 20000)
  growth("2,000,000", "_2M", 2000000)
  least("Text file, 200,000 lines, 20,000 keys: parse_text_file", "text_file_mb_s", "MB/s", 200, "%.0f")
  most("text_lines, store of 20,000 keys, lines read in place", "text_lines_ns", "ns", 500, "%.0f")
  most("  the same, copied out into a buffer the caller keeps", "text_lines_copied_ns", "ns", 500, "%.0f")
  if (have("text_lines_strings_ns"))
    line("  the same, copied out as a new vector of strings", sprintf("%.0f ns", r["text_lines_strings_ns"]), "-", "-", "-")
  most("has_text, a key with text", "has_text_ns", "ns", 500, "%.0f")
  most("has_text, a key without text", "has_text_missing_ns", "ns", 500, "%.0f")
  most("nearest_text_key, two names too many", "nearest_text_key_ns", "ns", 500, "%.0f")
  most("Chart of 30,000 lines: End or Home (CPU per key)", "chart_end_home_ms", "ms", 20, "%.3f")
  most("Chart of 30,000 lines: Review the chart (CPU)", "review_chart_ms", "ms", 20, "%.3f")
  most("Menu key, 2,000,000 case facts (CPU per key)", "menu_key_ms", "ms", 1, "%.4f")
  most("wardround-check, 200,000 facts of which 20,000 faulty", "check_s", "s", 2, "%.2f")
  if (have("check_s") && have("check_2M_s"))
    line("  the same at 2,000,000 facts, 200,000 faulty", sprintf("%.2f s = %.1f x", r["check_2M_s"], r["check_2M_s"] / r["check_s"]),
         "linear (<= 15 x)", sprintf("%.2f", r["check_2M_s"] / r["check_s"] / 15), r["check_2M_s"] <= 15 * r["check_s"] ? "meets" : "MISSES")
  zero("Bytes to the terminal: unchanged frame", "bytes_unchanged", "B")
  bytes("Bytes: one changed cell (an order check mark)", "one_cell", 15)
  bytes("Bytes: menu bar moved one row down", "menu_bar", 60)
  bytes("Bytes: menu bar moved one row up", "menu_bar_back", 60)
  bytes("Bytes: chart window scrolled one line", "chart_scroll", 800)
  bytes("Bytes: item menu opened over the category menu", "open_menu", 0)
  bytes("Bytes: full typical screen (orders over the chart)", "full_screen", 2200)
  zero("CPU at a key prompt, 10 s: wake-ups", "prompt_wakeups", "")
  below("CPU during the title screens (utime+stime)", "title_cpu_percent", "% core", 1, "%.2f")
  most("Start-up: exec to the first frame of the title (median)", "startup_ms", "ms", 3, "%.2f")
  most("Learner program at the catalogue: private dirty memory", "private_dirty_kb", "KB", 512, "%d")
  if (have("uss_kb"))
    line("  all its private pages (USS) / its PSS alone on the machine", sprintf("%d / %d KB", r["uss_kb"], r["pss_kb"]), "-", "-", "-")
  # 100,000 plays a second are 3,450,000 statements (34.5 a play in the
  # bundled cases), shared by the export'"'"'s readers: at most six.
  least("xAPI statements written, one thread (a sixth of the export)", "xapi_statements_s", "/s", 575000, "%.0f")
  split("sqlite postgres", dbs, " ")
  for (d = 1; d <= 2; ++d) {
    k = "records_" dbs[d] "_"
    n = have(k "plays") ? sprintf("%\047d", r[k "plays"]) : "330,000"
    most("Records, " n " plays, " dbs[d] ": report, one learner", k "learner_ms", "ms", 50, "%.1f")
    most("  report, one part", k "part_ms", "ms", 1000, "%.0f")
    most("  report, the class", k "class_ms", "ms", 1000, "%.0f")
    most("  CSV export of the class: peak memory", k "csv_mb", "MB", 200, "%.1f")
    least("  CSV export of the class: plays a second", k "csv_plays_s", "plays/s", 100000, "%.0f")
    most("  xAPI export: peak memory", k "xapi_mb", "MB", 200, "%.1f")
    least("  xAPI export: plays a second", k "xapi_plays_s", "plays/s", 100000, "%.0f")
    most("  the teacher pages: the slowest (median of 5)", k "page_worst_ms", "ms", 50, "%.1f")
    most("  server memory kept after the pages", k "server_kept_mb", "MB", 100, "%.1f")
  }
}' "$1"
