// Writes the quality report page: styles, summary, score histogram, the filter, the sortable
// table, the failures, the inline maps when there are any (shown one at a time over the page when
// a thumbnail is followed) and a short script that filters and sorts the table and marks every
// picture that did not load. Reads the entries; writes the HTML text.
#include "report_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace kivfir {
namespace {

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string PngUri(const std::vector<uint8_t>& png) {
  return "data:image/png;base64," + Base64(png);
}

constexpr const char* kStyle = R"(
body { font: 15px/1.4 sans-serif; margin: 1.5em; color: #111; background: #fafafa; }
h1 { font-size: 1.5em; margin: 0 0 .3em; }
h2 { font-size: 1.15em; margin: 1.4em 0 .4em; }
table { border-collapse: collapse; background: #fff; }
th, td { padding: .25em .5em; border-bottom: 1px solid #ddd; text-align: right;
         white-space: nowrap; }
th { background: #eee; position: sticky; top: 0; }
th button { font: inherit; font-weight: bold; border: 0; background: none; cursor: pointer; }
th[aria-sort=ascending] button::after { content: " \25b2"; }
th[aria-sort=descending] button::after { content: " \25bc"; }
td.file, th.file, td.reason { text-align: left; }
td.file { white-space: normal; overflow-wrap: anywhere; min-width: 14em; max-width: 24em; }
td.score { font-weight: bold; }
#filter { margin: .5em 0; }
#filter input { width: 6em; }
#filter input[type=search] { width: 14em; }
img.thumb { display: block; border: 1px solid #999; }
img[data-loaded=no] { outline: 3px solid #d00; }
svg text { font: 12px sans-serif; fill: #222; }
svg rect.bar { fill: #3a78c8; }
.map { display: none; }
.map:target { display: block; position: fixed; inset: 0; margin: 0; padding: 1em;
              overflow: auto; background: #1c1c1c; color: #fff; z-index: 1; }
.map img { max-width: 100%; height: auto; background: #fff; }
.map a { color: #9cf; }
)";

// Sorting: a click on a column's button orders the rows by the cells' numbers (data-value where
// the text is no number) or text, ascending first, descending on the next click. Filtering: the
// rows whose file name contains the text and whose score is within the range are shown. Loading:
// once the page has loaded, every picture says whether it decoded (data-loaded yes / no; the
// style marks the broken ones).
constexpr const char* kScript = R"(
(function () {
  var table = document.getElementById('scores');
  var name = document.getElementById('filter-name');
  var low = document.getElementById('filter-min');
  var high = document.getElementById('filter-max');
  var shown = document.getElementById('filter-count');
  function filter() {
    var text = name.value.toLowerCase();
    var from = low.value === '' ? -Infinity : Number(low.value);
    var to = high.value === '' ? Infinity : Number(high.value);
    var rows = table.tBodies[0].rows, count = 0;
    for (var i = 0; i < rows.length; ++i) {
      var score = Number(rows[i].cells[3].textContent);
      var show = rows[i].cells[0].textContent.toLowerCase().indexOf(text) >= 0 &&
                 score >= from && score <= to;
      rows[i].hidden = !show;
      if (show) ++count;
    }
    shown.textContent = count + ' of ' + rows.length + ' shown';
  }
  [name, low, high].forEach(function (input) { input.addEventListener('input', filter); });
  filter();
  var headers = table.tHead.rows[0].cells;
  Array.prototype.forEach.call(headers, function (th, column) {
    var button = th.querySelector('button');
    if (!button) return;
    button.addEventListener('click', function () {
      var ascending = th.getAttribute('aria-sort') !== 'ascending';
      Array.prototype.forEach.call(headers, function (h) { h.removeAttribute('aria-sort'); });
      th.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
      var numeric = th.dataset.type === 'number';
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      rows.sort(function (a, b) {
        var x = a.cells[column], y = b.cells[column];
        var d = numeric ? Number(x.dataset.value || x.textContent) -
                          Number(y.dataset.value || y.textContent)
                        : x.textContent.localeCompare(y.textContent);
        return ascending ? d : -d;
      });
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
  window.addEventListener('load', function () {
    var loaded = 0;
    Array.prototype.forEach.call(document.images, function (img) {
      var ok = img.complete && img.naturalWidth > 0;
      img.dataset.loaded = ok ? 'yes' : 'no';
      if (ok) ++loaded;
    });
    document.body.dataset.imagesLoaded = loaded + '/' + document.images.length;
  });
})();
)";

std::string HistogramSvg(const size_t* binCounts) {
  int counts[kHistogramBins] = {};
  for (int b = 0; b < kHistogramBins; ++b) counts[b] = int(binCounts[b]);
  const int most = std::max(1, *std::max_element(counts, counts + kHistogramBins));
  const int barWidth = 44, gap = 6, plotHeight = 150, left = 36, top = 18;
  const int width = left + kHistogramBins * (barWidth + gap) + 10;
  const int height = top + plotHeight + 44;
  std::string svg = "<svg id=\"histogram\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) +
                    "\" role=\"img\" aria-label=\"histogram of the scores\">\n";
  const int base = top + plotHeight;
  svg += "<line x1=\"" + std::to_string(left - 4) + "\" y1=\"" + std::to_string(base) + "\" x2=\"" +
         std::to_string(width - 6) + "\" y2=\"" + std::to_string(base) + "\" stroke=\"#444\"/>\n";
  for (int b = 0; b < kHistogramBins; ++b) {
    const int h = counts[b] * plotHeight / most;
    const int x = left + b * (barWidth + gap);
    const std::string label =
        b == 0 ? "< 0" : std::to_string((b - 1) * 10) + "-" + std::to_string((b - 1) * 10 + 9);
    svg +=
        "<g data-bin=\"" + Escape(label) + "\" data-count=\"" + std::to_string(counts[b]) + "\">";
    svg += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(base - h) +
           "\" width=\"" + std::to_string(barWidth) + "\" height=\"" + std::to_string(h) +
           "\"><title>" + Escape(label) + ": " + std::to_string(counts[b]) + "</title></rect>";
    if (counts[b] > 0)
      svg += "<text x=\"" + std::to_string(x + barWidth / 2) + "\" y=\"" +
             std::to_string(base - h - 4) + "\" text-anchor=\"middle\">" +
             std::to_string(counts[b]) + "</text>";
    svg += "<text x=\"" + std::to_string(x + barWidth / 2) + "\" y=\"" + std::to_string(base + 16) +
           "\" text-anchor=\"middle\">" + Escape(label) + "</text></g>\n";
  }
  svg += "<text x=\"" + std::to_string(width / 2) + "\" y=\"" + std::to_string(height - 6) +
         "\" text-anchor=\"middle\">quality score</text>\n</svg>\n";
  return svg;
}

struct Column {
  const char* name;
  int kiv::QualityDetails::*field;
};

constexpr Column kSubScores[] = {{"contrast", &kiv::QualityDetails::contrastScore},
                                 {"clarity", &kiv::QualityDetails::clarityScore},
                                 {"block", &kiv::QualityDetails::blockScore},
                                 {"dark %", &kiv::QualityDetails::darkPixelPercent},
                                 {"consistency", &kiv::QualityDetails::consistencyScore},
                                 {"balance", &kiv::QualityDetails::balanceScore},
                                 {"area", &kiv::QualityDetails::areaScore},
                                 {"minutiae", &kiv::QualityDetails::minutiaeScore}};

std::string NumberCell(int value, const char* cls = nullptr) {
  return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" +
         std::to_string(value) + "</td>";
}

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string TableHead() {
  std::string html =
      "<table id=\"scores\">\n<thead><tr>"
      "<th class=\"file\" data-type=\"text\"><button>file</button></th>"
      "<th class=\"file\">image</th>"
      "<th data-type=\"number\"><button>size</button></th>"
      "<th data-type=\"number\"><button>quality</button></th>";
  for (const Column& c : kSubScores)
    html += std::string("<th data-type=\"number\"><button>") + c.name + "</button></th>";
  for (const char* found : {"minutiae found", "cores", "deltas", "foreground %"})
    html += std::string("<th data-type=\"number\"><button>") + found + "</button></th>";
  return html + "</tr></thead>\n<tbody>\n";
}

}  // namespace

std::string ReportRowHtml(const ReportEntry& e, size_t index) {
  const bool linked = !e.mapHref.empty();
  const std::string id = std::to_string(index);
  const std::string size = " width=\"" + std::to_string(e.thumbnailWidth) + "\" height=\"" +
                           std::to_string(e.thumbnailHeight) + "\"";
  std::string html = "<tr id=\"row-" + id + "\"><td class=\"file\">" + Escape(e.file) + "</td><td>";
  if (linked)
    html += "<a href=\"" + Escape(e.mapHref) + "\"><img class=\"thumb\" loading=\"lazy\"" + size +
            " alt=\"\" src=\"" + Escape(e.thumbnailHref) + "\"></a>";
  else
    html += "<a href=\"#map-" + id + "\" title=\"quality map\"><img class=\"thumb\"" + size +
            " alt=\"" + Escape(e.file) + "\" src=\"" + PngUri(e.thumbnailPng) + "\"></a>";
  html += "</td><td data-value=\"" + std::to_string(static_cast<long long>(e.width) * e.height) +
          "\">" + std::to_string(e.width) + "&times;" + std::to_string(e.height) + "</td>";
  html += NumberCell(e.score, "score");
  for (const Column& c : kSubScores) html += NumberCell(e.details.*(c.field));
  html += "<td title=\"" + std::to_string(e.endings) + " endings, " +
          std::to_string(e.bifurcations) + " bifurcations\">" +
          std::to_string(e.endings + e.bifurcations) + "</td>" + NumberCell(e.cores) +
          NumberCell(e.deltas) + "<td>" + OneDecimal(e.foregroundPercent) + "</td></tr>\n";
  return html;
}

namespace {

std::string Failures(const std::vector<ReportEntry>& entries) {
  std::string html = "<h2>Not rated</h2>\n";
  size_t failed = 0;
  for (const ReportEntry& e : entries) failed += !e.reason.empty();
  if (failed == 0) return html + "<p id=\"failures\">Every file was rated.</p>\n";
  html +=
      "<table id=\"failures\">\n<thead><tr><th class=\"file\">file</th>"
      "<th class=\"file\">reason</th></tr></thead>\n<tbody>\n";
  for (const ReportEntry& e : entries) {
    if (e.reason.empty()) continue;
    html += "<tr><td class=\"file\">" + Escape(e.file) + "</td><td class=\"reason\">" +
            Escape(e.reason) + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

std::string Maps(const std::vector<ReportEntry>& entries) {
  std::string html = "<div id=\"maps\">\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const ReportEntry& e = entries[i];
    if (!e.reason.empty() || !e.mapHref.empty()) continue;
    const std::string id = std::to_string(i);
    html += "<figure class=\"map\" id=\"map-" + id + "\"><p><a href=\"#row-" + id +
            "\">&larr; back to the table</a></p><img alt=\"quality map of " + Escape(e.file) +
            "\" src=\"" + PngUri(e.mapPng) + "\"><figcaption>" + Escape(e.file) +
            "</figcaption></figure>\n";
  }
  return html + "</div>\n";
}

}  // namespace

ScoreQuartiles QuartilesOf(std::vector<int> scores) {
  ScoreQuartiles q;
  if (scores.empty()) return q;
  std::sort(scores.begin(), scores.end());
  auto at = [&](double p) {
    const double rank = p * double(scores.size() - 1);
    const size_t below = size_t(rank);
    const double above = below + 1 < scores.size() ? scores[below + 1] : scores[below];
    return scores[below] + (rank - double(below)) * (above - scores[below]);
  };
  q.lower = at(0.25);
  q.median = at(0.5);
  q.upper = at(0.75);
  return q;
}

std::string HrefOf(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int HistogramBin(int score) {
  if (score < 0) return 0;
  return std::min(kHistogramBins - 1, score / 10 + 1);
}

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* o = &out[0];
  const uint8_t* in = bytes.data();
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3, o += 4) {
    const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    o[0] = kDigits[v >> 18];
    o[1] = kDigits[(v >> 12) & 63];
    o[2] = kDigits[(v >> 6) & 63];
    o[3] = kDigits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = (uint32_t(in[i]) << 16) | (two ? uint32_t(in[i + 1]) << 8 : 0);
    o[0] = kDigits[v >> 18];
    o[1] = kDigits[(v >> 12) & 63];
    if (two) o[2] = kDigits[(v >> 6) & 63];
  }
  return out;
}

void AddReportEntry(ReportRows* rows, const ReportEntry& e, size_t index) {
  if (!e.reason.empty()) {
    rows->failures.push_back(e);
    return;
  }
  ++rows->rated;
  rows->total += e.score;
  rows->scores.push_back(e.score);
  ++rows->bins[HistogramBin(e.score)];
  const std::string row = ReportRowHtml(e, index);
  if (rows->file == nullptr) {
    rows->text += row;
  } else if (std::fwrite(row.data(), 1, row.size(), rows->file) != row.size()) {
    rows->writeFailed = true;
  }
}

std::string ReportPageHead(const ReportRows& rows) {
  const ScoreQuartiles q = QuartilesOf(rows.scores);
  const size_t failed = rows.failures.size();
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "img-src data: 'self' file:; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Quality report</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Quality report</h1>\n";
  char summary[300];
  if (rows.rated > 0)
    std::snprintf(summary, sizeof summary,
                  "%zu rated, %zu not rated; scores: mean <span id=\"mean\">%.1f</span>, median "
                  "<span id=\"median\">%g</span>, quartiles <span id=\"lower-quartile\">%g</span> "
                  "and <span id=\"upper-quartile\">%g</span>.",
                  rows.rated, failed, static_cast<double>(rows.total) / double(rows.rated),
                  q.median, q.lower, q.upper);
  else
    std::snprintf(summary, sizeof summary, "%zu rated, %zu not rated.", rows.rated, failed);
  html += "<p id=\"summary\">" + std::string(summary) +
          " Select a column to sort by it; select a thumbnail to see its quality map.</p>\n";
  html += "<h2>Scores</h2>\n" + HistogramSvg(rows.bins);
  html +=
      "<h2>Images</h2>\n<form id=\"filter\" onsubmit=\"return false\"><label>file name "
      "contains <input id=\"filter-name\" type=\"search\"></label> <label>score from <input "
      "id=\"filter-min\" type=\"number\" min=\"-4\" max=\"99\"></label> <label>to <input "
      "id=\"filter-max\" type=\"number\" min=\"-4\" max=\"99\"></label> <output "
      "id=\"filter-count\"></output></form>\n" +
      TableHead();
  return html;
}

std::string ReportPageTail(const ReportRows& rows, const std::vector<ReportEntry>& inlineMaps) {
  return "</tbody>\n</table>\n" + Failures(rows.failures) + Maps(inlineMaps) + "<script>" +
         std::string(kScript) + "</script>\n</body>\n</html>\n";
}

std::string BuildReportHtml(const std::vector<ReportEntry>& entries) {
  ReportRows rows;
  for (size_t i = 0; i < entries.size(); ++i) AddReportEntry(&rows, entries[i], i);
  return ReportPageHead(rows) + rows.text + ReportPageTail(rows, entries);
}

}  // namespace kivfir
