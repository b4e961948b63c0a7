// Writes the quality map as SVG (see quality_map_svg.h): the lightened grey image as an embedded
// uncompressed PNG, the tint outside the foreground as rectangles (runs of rows merged), the
// block directions as one path, the symbols, and the caption and legend as text. Sizes follow
// the cairo map's: one unit per 400 pixels of the image's shorter side.
#include "quality_map_svg.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "quality_map.h"
#include "report_page.h"

namespace kivfir {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr unsigned kDarkestGrey = 80;

// A coordinate to a tenth of a pixel ("12", "12.5", "-3.2"), without printf's cost (the map
// holds thousands of them).
std::string Number(double v) {
  long long tenths = std::llround(v * 10);
  std::string s;
  if (tenths < 0) {
    s += '-';
    tenths = -tenths;
  }
  s += std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    s += '.';
    s += char('0' + tenths % 10);
  }
  return s;
}

std::string Colour(MapColour c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void FlushNothing(png_structp) {}

// The lightened grey (0 shows as kDarkestGrey) as a PNG without compression; empty on failure.
std::vector<uint8_t> LightenedGreyPng(const uint8_t* pixels, int width, int height) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 0);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels + size_t(y) * width;
    for (int x = 0; x < width; ++x)
      row[size_t(x)] = uint8_t(kDarkestGrey + in[x] * (255u - kDarkestGrey) / 255u);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The pixels outside the foreground as rectangles: each row's runs, a run that repeats the one
// above it extending that rectangle downwards.
std::string OutsideRects(const QualityObservation& o) {
  struct Open {
    int x, width, top;
  };
  std::string svg;
  std::vector<Open> open, next;
  auto close = [&](const Open& r, int bottom) {
    svg += "<rect x=\"" + std::to_string(r.x) + "\" y=\"" + std::to_string(r.top) + "\" width=\"" +
           std::to_string(r.width) + "\" height=\"" + std::to_string(bottom - r.top) + "\"/>";
  };
  if (o.foregroundMask.size() != size_t(o.width) * o.height) return svg;
  for (int y = 0; y <= o.height; ++y) {
    next.clear();
    if (y < o.height) {
      const uint8_t* m = &o.foregroundMask[size_t(y) * o.width];
      for (int x = 0; x < o.width;) {
        if (m[x] == 255) {
          ++x;
          continue;
        }
        int end = x;
        while (end < o.width && m[end] != 255) ++end;
        next.push_back(Open{x, end - x, y});
        x = end;
      }
    }
    // Runs equal to an open rectangle continue it; the other open rectangles end here.
    std::vector<Open> kept;
    for (Open& n : next) {
      const auto same = std::find_if(open.begin(), open.end(), [&](const Open& r) {
        return r.x == n.x && r.width == n.width;
      });
      if (same != open.end()) {
        n.top = same->top;
        same->width = -1;  // taken
      }
      kept.push_back(n);
    }
    for (const Open& r : open)
      if (r.width >= 0) close(r, y);
    open = kept;
  }
  return svg;
}

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string QualityMapSvg(const uint8_t* pixels, const QualityObservation& o,
                          const std::string& title) {
  const double u = std::max(1.0, std::min(o.width, o.height) / 400.0);
  const double font = std::max(12.0, 12.5 * u), line = 1.6 * font, margin = 8 * u;
  const int step = std::max(1, int(std::floor(u)));
  const double panel = margin * 2 + line * 6;
  const double width = std::max<double>(o.width, 420 * u), height = o.height + panel;
  const double left = std::floor((width - o.width) / 2);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) +
                    "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
                    Number(height) +
                    "\" font-family=\"sans-serif\" xml:space=\"preserve\" font-size=\"" +
                    Number(font) + "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  svg += "<g transform=\"translate(" + Number(left) + ",0)\">\n";
  svg += "<image width=\"" + std::to_string(o.width) + "\" height=\"" + std::to_string(o.height) +
         "\" style=\"image-rendering:pixelated\" href=\"data:image/png;base64," +
         Base64(LightenedGreyPng(pixels, o.width, o.height)) + "\"/>\n";
  char tint[64];
  std::snprintf(tint, sizeof tint, "<g fill=\"%s\" fill-opacity=\"%.2f\">",
                Colour(kOutsideTint).c_str(), kOutsideTintAlpha);
  svg += tint + OutsideRects(o) + "</g>\n";
  // Directions: one path of short lines through the blocks' centres.
  const double half = kObservedBlockSize * step * 0.375;
  svg += "<path fill=\"none\" stroke=\"" + Colour(kDirectionColour) + "\" stroke-width=\"" +
         Number(1.6 * step) + "\" d=\"";
  for (int by = step / 2; by < o.blocksHigh; by += step) {
    for (int bx = step / 2; bx < o.blocksWide; bx += step) {
      const int code = o.blockDirections[size_t(by) * o.blocksWide + bx];
      if (code >= kDirectionCodeCount) continue;
      const double angle = code * 1.5 * kPi / 180.0;
      const double cx = bx * kObservedBlockSize + kObservedBlockSize / 2 + 0.5;
      const double cy = by * kObservedBlockSize + kObservedBlockSize / 2 + 0.5;
      const double dx = half * std::cos(angle), dy = half * std::sin(angle);
      svg += "M" + Number(cx - dx) + " " + Number(cy - dy) + "L" + Number(cx + dx) + " " +
             Number(cy + dy);
    }
  }
  svg += "\"/>\n";
  // Symbols: a dark halo under each, as on the cairo map.
  const std::string halo = "stroke=\"#000\" stroke-opacity=\"0.8\" ";
  auto symbol = [&](const std::string& shape, MapColour c, double stroke, bool filled) {
    const std::string fill = filled ? "fill=\"" + Colour(c) + "\" " : "fill=\"none\" ";
    svg += "<g stroke-linecap=\"round\">" + std::string("<g ") + halo + "stroke-width=\"" +
           Number(stroke + 2 * u) + "\" fill=\"" + (filled ? "#000" : "none") + "\">" + shape +
           "</g><g " + fill + "stroke=\"" + Colour(c) + "\" stroke-width=\"" + Number(stroke) +
           "\">" + shape + "</g></g>\n";
  };
  for (const SingularPoint& p : o.singularPoints) {
    const double x = p.x + 0.5, y = p.y + 0.5;
    if (p.kind == SingularKind::kDelta) {
      const double r = 10 * u;
      symbol("<path d=\"M" + Number(x) + " " + Number(y - r) + "L" + Number(x + r * 0.866) + " " +
                 Number(y + r * 0.5) + "L" + Number(x - r * 0.866) + " " + Number(y + r * 0.5) +
                 "Z\"/>",
             kDeltaColour, 2.2 * u, false);
    } else {
      const double r = 8 * u, c = r * 0.7;
      std::string shape =
          "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"" + Number(r) + "\"/>";
      if (p.kind == SingularKind::kInvertedCore)
        shape += "<path d=\"M" + Number(x - c) + " " + Number(y - c) + "L" + Number(x + c) + " " +
                 Number(y + c) + "M" + Number(x + c) + " " + Number(y - c) + "L" + Number(x - c) +
                 " " + Number(y + c) + "\"/>";
      symbol(shape, kCoreColour, 2.2 * u, false);
    }
  }
  for (const ObservedMinutia& m : o.minutiae) {
    const double x = m.x + 0.5, y = m.y + 0.5, angle = m.direction * 2.0 * kPi / 128.0;
    const MapColour c = m.ending ? kEndingColour : kBifurcationColour;
    const double h = 2.6 * u;
    const std::string tail = "<path d=\"M" + Number(x) + " " + Number(y) + "L" +
                             Number(x + 10 * u * std::cos(angle)) + " " +
                             Number(y + 10 * u * std::sin(angle)) + "\"/>";
    const std::string mark = m.ending ? "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) +
                                            "\" r=\"" + Number(2.8 * u) + "\"/>"
                                      : "<rect x=\"" + Number(x - h) + "\" y=\"" + Number(y - h) +
                                            "\" width=\"" + Number(2 * h) + "\" height=\"" +
                                            Number(2 * h) + "\"/>";
    symbol(tail + mark, c, 1.6 * u, true);
  }
  svg += "</g>\n";
  // The caption and the legend.
  int cores = 0, deltas = 0, endings = 0;
  for (const SingularPoint& p : o.singularPoints)
    ++(p.kind == SingularKind::kDelta ? deltas : cores);
  for (const ObservedMinutia& m : o.minutiae) endings += m.ending;
  const kiv::QualityDetails& d = o.details;
  const std::string lines[] = {
      "<tspan font-weight=\"bold\">quality " + std::to_string(o.score) + "</tspan>   " +
          Escape(title) + "   " + std::to_string(o.width) + " x " + std::to_string(o.height),
      "contrast " + std::to_string(d.contrastScore) + "   clarity " +
          std::to_string(d.clarityScore) + "   block " + std::to_string(d.blockScore) +
          "   dark pixels " + std::to_string(d.darkPixelPercent),
      "consistency " + std::to_string(d.consistencyScore) + "   balance " +
          std::to_string(d.balanceScore) + "   area " + std::to_string(d.areaScore) +
          "   minutiae " + std::to_string(d.minutiaeScore),
      "found: " + Plural(cores, "core", "cores") + "   " + Plural(deltas, "delta", "deltas") +
          "   " + Plural(int(o.minutiae.size()), "minutia", "minutiae") + " (" +
          Plural(endings, "ending", "endings") + ", " +
          Plural(int(o.minutiae.size()) - endings, "bifurcation", "bifurcations") + ")",
      "<tspan fill=\"" + Colour(kOutsideTint) + "\">&#9632;</tspan> outside the foreground   " +
          "<tspan fill=\"" + Colour(kDirectionColour) + "\">&#9472;</tspan> ridge direction" +
          (step > 1 ? " per " + std::to_string(step) + " x " + std::to_string(step) + " blocks"
                    : std::string(" per block")),
      "<tspan fill=\"" + Colour(kCoreColour) + "\">&#9675;</tspan> core (&#8855; inverted)   " +
          "<tspan fill=\"" + Colour(kDeltaColour) + "\">&#9651;</tspan> delta   <tspan fill=\"" +
          Colour(kEndingColour) + "\">&#9679;</tspan> ending   <tspan fill=\"" +
          Colour(kBifurcationColour) + "\">&#9632;</tspan> bifurcation"};
  double y = o.height + margin + font;
  for (const std::string& text : lines) {
    svg += "<text x=\"" + Number(margin) + "\" y=\"" + Number(y) + "\">" + text + "</text>\n";
    y += line;
  }
  return svg + "</svg>\n";
}

}  // namespace kivfir
