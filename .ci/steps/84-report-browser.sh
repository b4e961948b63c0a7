#!/usr/bin/env bash
# The quality report in a real browser: `kivfir report` over synthetic samples (and the corpus
# when it is beside the checkout) plus one file that is not an image, rendered by Debian's
# headless Chromium, as a page with its pictures in report.maps/ (the default) and as one page
# with them inline (--inline). From the rendered DOM: one table row per image that `kivfir
# quality` rates, every picture of the page decoded (the linked page's lazy thumbnails made eager
# in a copy), every row's map an SVG file in the folder, the broken file listed with its reason,
# the table sorted both ways by a click on a column, and the filter by name and by score showing
# the rows it should. The pages must not name any network address. Keeps screenshots of the page
# and of one map as artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install chromium fonts-dejavu-core libcairo2-dev python3

start=$(date +%s)
[ -f build/CMakeCache.txt ] || bash scripts/build.sh
kiv_quiet build/report-build.log cmake --build build -j "$(nproc)" --target kivfir
kivfir="$PWD/build/tools/kivfir"
out="$PWD/build/report-browser"
rm -rf "$out"
mkdir -p "$out/images"
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT

for seed in 1 2 3; do
  "$kivfir" sample --seed "$seed" -o "$out/images/sample-$seed.pgm" >/dev/null
done
echo "not an image" >"$out/images/broken.png"
inputs=("$out/images")
shared="$(kiv_shared_dir || true)"
[ -n "$shared" ] && inputs+=("$shared/corpus")

# What the page must show: the files that kivfir quality rates, and the one it cannot read.
mapfile -t files < <(find "${inputs[@]}" -maxdepth 1 -type f ! -name '.*' \( -name '*.pgm' \
  -o -name '*.png' -o -name '*.tif' -o -name '*.tiff' -o -name '*.bmp' -o -name '*.wsq' \) | sort)
rated="$("$kivfir" quality --quiet "${files[@]}" 2>/dev/null | wc -l || true)"
status=0
for variant in linked inline; do
  status=0
  flags=(); [ "$variant" = inline ] && flags=(--inline)
  "$kivfir" report --quiet "${flags[@]}" "${inputs[@]}" -o "$out/report-$variant.html" \
    >"$out/report-$variant.log" 2>&1 || status=$?
  [ "$status" -eq 1 ] || { cat "$out/report-$variant.log"; kiv_fail "kivfir report exited $status, not 1"; }
  ! grep -qE 'https?://' "$out/report-$variant.html" || kiv_fail "the report names a network address"
done
[ "$(grep -o '<img [^>]*>' "$out/report-linked.html" | grep -vc 'loading="lazy"')" -eq 0 ] ||
  kiv_fail "a thumbnail of the linked report is not loaded lazily"
[ -d "$out/report-linked.maps" ] || kiv_fail "no report-linked.maps folder beside the page"
# The linked page with its thumbnails loaded at once, for the checks that need every picture.
sed 's/loading="lazy"/loading="eager"/g' "$out/report-linked.html" >"$out/report.html"

chromium_flags=(--headless --disable-gpu --disable-quic --no-first-run
                --disable-background-networking --disable-component-update --disable-sync
                --user-data-dir="$profile" --hide-scrollbars)
[ "$(id -u)" -eq 0 ] && chromium_flags+=(--no-sandbox)
browse() { timeout 120 /usr/bin/chromium "${chromium_flags[@]}" "$@" 2>>"$out/chromium.log"; }
browse --virtual-time-budget=20000 --dump-dom "file://$out/report.html" >"$out/dom.html" ||
  kiv_fail "chromium could not render the report (log: $out/chromium.log)"
browse --virtual-time-budget=20000 --dump-dom "file://$out/report-inline.html" \
  >"$out/dom-inline.html" || kiv_fail "chromium could not render the inline report"
browse --window-size=1280,1400 --screenshot="$out/report.png" "file://$out/report.html" \
  >/dev/null || kiv_fail "chromium could not take the screenshot"
first_map="$(grep -o 'href="report-linked.maps/[^"]*"' "$out/report.html" | head -1 | cut -d'"' -f2)"
browse --window-size=1280,1400 --screenshot="$out/report-map.png" "file://$out/$first_map" \
  >/dev/null || kiv_fail "chromium could not take the map screenshot"

# The filter: a copy that types into the name field, then sets a score range, and keeps the
# count of rows shown after each.
sed 's|</body>|<script>addEventListener("load", function () {\
  var shown = function () { return Array.prototype.filter.call(\
    document.querySelectorAll("#scores tbody tr"), function (r) { return !r.hidden; }).length; };\
  var set = function (id, v) { var e = document.getElementById(id); e.value = v;\
    e.dispatchEvent(new Event("input")); };\
  set("filter-name", "sample-2"); document.body.dataset.byName = shown();\
  set("filter-name", ""); set("filter-min", "60"); set("filter-max", "99");\
  document.body.dataset.byScore = shown();\
  document.body.dataset.expected = Array.prototype.filter.call(\
    document.querySelectorAll("#scores tbody td.score"),\
    function (td) { return Number(td.textContent) >= 60; }).length;\
});</script></body>|' "$out/report.html" >"$out/filtered.html"
browse --virtual-time-budget=20000 --dump-dom "file://$out/filtered.html" >"$out/filtered-dom.html" ||
  kiv_fail "chromium could not render the filtered report"
/usr/bin/python3 - "$out/filtered-dom.html" <<'PY' || kiv_fail "filtering (DOM: $out/filtered-dom.html)"
import re, sys
body = re.search(r"<body[^>]*>", open(sys.argv[1], encoding="utf-8").read()).group(0)
get = lambda name: int(re.search(name + r'="([^"]*)"', body).group(1))
by_name, by_score, expected = get("data-by-name"), get("data-by-score"), get("data-expected")
ok = by_name == 1 and by_score == expected
print(f"filter check: name 'sample-2' shows {by_name} row, scores 60-99 show {by_score} "
      f"of {expected} expected", "ok" if ok else "WRONG")
sys.exit(0 if ok else 1)
PY

# The table's sorting: a copy of the page with a script that selects the quality column twice
# and keeps the order of the scores after each selection.
sed 's|</body>|<script>addEventListener("load", function () {\
  var quality = document.querySelectorAll("#scores thead button")[2];\
  var scores = function () { return Array.prototype.map.call(\
    document.querySelectorAll("#scores tbody td.score"), function (td) { return td.textContent; }\
  ).join(" "); };\
  quality.click(); document.body.dataset.ascending = scores();\
  quality.click(); document.body.dataset.descending = scores();\
});</script></body>|' "$out/report.html" >"$out/sorted.html"
browse --virtual-time-budget=20000 --dump-dom "file://$out/sorted.html" >"$out/sorted-dom.html" ||
  kiv_fail "chromium could not render the sorted report"
/usr/bin/python3 - "$out/sorted-dom.html" <<'PY' || kiv_fail "sorting (DOM: $out/sorted-dom.html)"
import re, sys
dom = open(sys.argv[1], encoding="utf-8").read()
body = re.search(r"<body[^>]*>", dom).group(0)
up = [int(v) for v in re.search(r'data-ascending="([^"]*)"', body).group(1).split()]
down = [int(v) for v in re.search(r'data-descending="([^"]*)"', body).group(1).split()]
ok = up == sorted(up) and down == sorted(up, reverse=True) and len(up) > 1
print("sort check: ascending", up[:3], "..., descending", down[:3], "...", "ok" if ok else "WRONG")
sys.exit(0 if ok else 1)
PY

# Reads the rendered DOM (file, number of rated images); prints what it found.
check_dom() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
from html.parser import HTMLParser

class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.table = None      # id of the table being read
        self.rows = {}         # table id -> rows of its body
        self.in_body = False
        self.images = []       # data-loaded of every img
        self.body = {}
        self.failure_text = []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.table = a.get("id")
        elif tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body and self.table:
            self.rows[self.table] = self.rows.get(self.table, 0) + 1
        elif tag == "img":
            self.images.append(a.get("data-loaded"))
        elif tag == "body":
            self.body = a
    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_body = False
        elif tag == "table":
            self.table = None
    def handle_data(self, data):
        if self.table == "failures":
            self.failure_text.append(data)

page = Page()
page.feed(open(sys.argv[1], encoding="utf-8").read())
rated = int(sys.argv[2])
per_image = int(sys.argv[3])  # pictures in the page per image: the thumbnail, and the map inline
problems = []
if page.rows.get("scores", 0) != rated:
    problems.append(f"{page.rows.get('scores', 0)} table rows for {rated} rated images")
if len(page.images) != per_image * rated:
    problems.append(f"{len(page.images)} pictures for {rated} images ({per_image} each)")
not_loaded = [i for i, state in enumerate(page.images) if state != "yes"]
if not_loaded:
    problems.append(f"pictures not loaded: {not_loaded} (states {set(page.images)})")
if page.body.get("data-images-loaded") != f"{per_image * rated}/{per_image * rated}":
    problems.append(f"page says {page.body.get('data-images-loaded')} pictures loaded")
if per_image == 1:
    import os, re
    folder = os.path.dirname(sys.argv[1])
    maps = re.findall(r'<a href="(report-linked\.maps/[^"]*)"', open(sys.argv[1], encoding="utf-8").read())
    if len(maps) != rated:
        problems.append(f"{len(maps)} map links for {rated} rows")
    for m in maps:
        path = os.path.join(folder, m)
        if not os.path.isfile(path) or not open(path, "rb").read(4) == b"<svg":
            problems.append(f"the map {m} is not an SVG file")
if page.rows.get("failures", 0) != 1 or "broken.png" not in "".join(page.failure_text):
    problems.append("the broken file is not the one failure listed")
for p in problems:
    print("report check:", p)
print(f"report check: {page.rows.get('scores', 0)} rows, {len(page.images)} pictures "
      f"({len(page.images) - len(not_loaded)} loaded), "
      f"{page.rows.get('failures', 0)} failure listed")
sys.exit(1 if problems else 0)
PY
}
check_dom "$out/dom.html" "$rated" 1 || kiv_fail "the rendered report (DOM: $out/dom.html)"
check_dom "$out/dom-inline.html" "$rated" 2 ||
  kiv_fail "the rendered inline report (DOM: $out/dom-inline.html)"
kiv_log "screenshots: $out/report.png $out/report-map.png"
kiv_log "report in a browser done in $(( $(date +%s) - start )) s"
