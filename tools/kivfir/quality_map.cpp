// Draws the quality map with cairo: the grey image, the overlays from the observation and a
// panel below with the caption and the legend. Symbol and text sizes grow with the image (one
// unit per 400 pixels of its shorter side) so that a 400 x 500 map and a 1600 x 1000 map read
// alike; the image itself keeps one picture pixel per image pixel, so every overlay sits at the
// estimator's own coordinates. Reads the pixels and the observation; writes the picture.
#include "quality_map.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kivfir {
namespace {

// Draws the map in two passes. The panel is first laid out on a throwaway surface, because its
// number of rows decides the height of the picture; then the image, directions, minutiae, singular
// points and panel are painted in that order, later ones covering earlier ones. Both passes use
// the same Style, or the text would no longer fit the rows measured for it. The cairo context
// carries path, colour and line width from one helper to the next, so each helper sets what it
// needs. Finally the surface is unpacked into RGB bytes.
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kDarkestGrey = 80;

struct Style {
  double unit;    // symbol scale
  double font;    // text size in pixels
  double margin;  // around the panel's content
};

Style StyleFor(int width, int height) {
  const double unit = std::max(1.0, std::min(width, height) / 400.0);
  return Style{unit, std::max(12.0, 12.5 * unit), 8.0 * unit};
}

// Directions are drawn for every block, or, on large maps (unit 2 and more), for one block in
// every square of step x step blocks.
int DirectionStep(const Style& s) { return std::max(1, static_cast<int>(std::floor(s.unit))); }

void SetColour(cairo_t* cr, MapColour c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// --- overlays ---------------------------------------------------------------------------------

// Every symbol is stroked twice: a dark halo, then its colour, so that it stands out on light
// and dark ridges alike.
template <typename Path>
void StrokeWithHalo(cairo_t* cr, MapColour colour, double width, double u, Path path) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // cairo_stroke consumes the path, so `path` is called once per stroke and must do nothing but
  // add the same path again. The first stroke is 2u wider, which leaves a halo of u on each side.
  path();
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_set_line_width(cr, width + 2.0 * u);
  cairo_stroke(cr);
  path();
  SetColour(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void FillDot(cairo_t* cr, MapColour colour, double x, double y, double radius, double u) {
  cairo_arc(cr, x, y, radius + u, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_fill(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * kPi);
  SetColour(cr, colour);
  cairo_fill(cr);
}

void DrawCore(cairo_t* cr, double x, double y, double u, bool inverted) {
  const double r = 8.0 * u;
  StrokeWithHalo(cr, kCoreColour, 2.2 * u, u, [&] {
    // cairo_arc joins the arc to an existing current point with a line; a new sub-path rules that
    // out.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    if (inverted) {  // a cross inside the circle tells the second core from the first
      // The diagonal ends lie at 0.7 x 1.414 = 0.99 of the radius, so the cross just reaches the
      // circle.
      cairo_move_to(cr, x - r * 0.7, y - r * 0.7);
      cairo_line_to(cr, x + r * 0.7, y + r * 0.7);
      cairo_move_to(cr, x + r * 0.7, y - r * 0.7);
      cairo_line_to(cr, x - r * 0.7, y + r * 0.7);
    }
  });
  FillDot(cr, kCoreColour, x, y, 2.6 * u, u);
}

void DrawDelta(cairo_t* cr, double x, double y, double u) {
  const double r = 10.0 * u;  // circumradius of the triangle
  StrokeWithHalo(cr, kDeltaColour, 2.2 * u, u, [&] {
    cairo_move_to(cr, x, y - r);
    // 0.866 and 0.5 are the sine and cosine of 60 degrees, which makes the triangle equilateral,
    // point up and centred on (x, y). With u = 1 its corners are (x, y - 10), (x + 8.66, y + 5)
    // and (x - 8.66, y + 5).
    cairo_line_to(cr, x + r * 0.866, y + r * 0.5);
    cairo_line_to(cr, x - r * 0.866, y + r * 0.5);
    cairo_close_path(cr);
  });
  FillDot(cr, kDeltaColour, x, y, 2.6 * u, u);
}

// Endings are round, bifurcations square; both carry a tail along the minutia's direction.
void DrawMinutia(cairo_t* cr, double x, double y, int direction, bool ending, double u) {
  const MapColour colour = ending ? kEndingColour : kBifurcationColour;
  // A full turn has 128 steps. Since y grows downwards in cairo, direction 0 points right and 32
  // points straight down.
  const double angle = direction * 2.0 * kPi / 128.0;
  const double tail = 10.0 * u;
  StrokeWithHalo(cr, colour, 1.6 * u, u, [&] {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + tail * std::cos(angle), y + tail * std::sin(angle));
  });
  // The head is drawn after the tail so that it covers the tail's starting end.
  if (ending) {
    FillDot(cr, colour, x, y, 2.8 * u, u);
  } else {
    const double h = 2.6 * u;
    // The dark square is larger by u on every side, the same halo that FillDot gives the round
    // heads.
    cairo_rectangle(cr, x - h - u, y - h - u, 2 * (h + u), 2 * (h + u));
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_fill(cr);
    cairo_rectangle(cr, x - h, y - h, 2 * h, 2 * h);
    SetColour(cr, colour);
    cairo_fill(cr);
  }
}

// A line along the ridge direction of a block, through the block's centre pixel, for every
// block with a usable direction (every step-th block each way, with lines as much longer, so that
// the field stays legible when a large map is seen whole).
void DrawDirections(cairo_t* cr, const QualityObservation& o, double left, double top,
                    const Style& s) {
  const int step = DirectionStep(s);
  // Half of the line's length: the whole line spans three quarters of the cell of step x step
  // blocks, which leaves a gap between neighbours.
  const double half = kObservedBlockSize * step * 0.375;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_width(cr, 1.6 * step);
  SetColour(cr, kDirectionColour);
  // Starting at step / 2 takes a block near the middle of each cell: step 1 draws blocks 0, 1, 2,
  // step 2 draws 1, 3, 5 and step 3 draws 1, 4, 7.
  for (int by = step / 2; by < o.blocksHigh; by += step) {
    for (int bx = step / 2; bx < o.blocksWide; bx += step) {
      const int code = o.blockDirections[static_cast<size_t>(by) * o.blocksWide + bx];
      if (code >= kDirectionCodeCount) continue;
      // One code step is 1.5 degrees, so code 20 is 30 degrees. The line extends equally both ways
      // from the centre, since a ridge has an orientation but no heading.
      const double angle = code * 1.5 * kPi / 180.0;
      // Whole coordinates in cairo are pixel corners; the added 0.5 moves the point to the pixel's
      // centre.
      const double cx = left + bx * kObservedBlockSize + kObservedBlockSize / 2 + 0.5;
      const double cy = top + by * kObservedBlockSize + kObservedBlockSize / 2 + 0.5;
      const double dx = half * std::cos(angle), dy = half * std::sin(angle);
      cairo_move_to(cr, cx - dx, cy - dy);
      cairo_line_to(cr, cx + dx, cy + dy);
    }
  }
  // All lines were gathered into one path and share this single stroke, without a halo.
  cairo_stroke(cr);
}

// The grey image, lightened (0 shows as kDarkestGrey) so that the overlays stand out on the
// ridges, with the tint laid over the pixels outside the foreground mask.
void DrawImage(cairo_t* cr, const uint8_t* pixels, const QualityObservation& o, double left,
               double top) {
  const int w = o.width, h = o.height;
  cairo_surface_t* grey = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_t* outside = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  // cairo requires a flush before its pixel memory is touched directly and a mark_dirty
  // afterwards; otherwise it may miss the changes.
  cairo_surface_flush(grey);
  cairo_surface_flush(outside);
  uint8_t* g = cairo_image_surface_get_data(grey);
  uint8_t* a = cairo_image_surface_get_data(outside);
  const int gStride = cairo_image_surface_get_stride(grey);
  const int aStride = cairo_image_surface_get_stride(outside);
  const uint8_t tint = static_cast<uint8_t>(std::lround(kOutsideTintAlpha * 255));
  // A mask of any other size, including an empty one, is ignored: the image then gets no tint and
  // the mask is not read out of bounds.
  const bool haveMask = o.foregroundMask.size() == static_cast<size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(g + static_cast<size_t>(y) * gStride);
    uint8_t* alpha = a + static_cast<size_t>(y) * aStride;
    for (int x = 0; x < w; ++x) {
      // Maps 0..255 onto 80..255 in integer arithmetic: 0 gives 80, 128 gives 80 + 87 = 167 and
      // 255 stays 255.
      const uint32_t v =
          kDarkestGrey + pixels[static_cast<size_t>(y) * w + x] * (255u - kDarkestGrey) / 255u;
      row[x] = 0xff000000u | (v << 16) | (v << 8) | v;
      // Only a mask value of exactly 255 counts as foreground; everything else is tinted.
      alpha[x] = haveMask && o.foregroundMask[static_cast<size_t>(y) * w + x] != 255 ? tint : 0;
    }
  }
  cairo_surface_mark_dirty(grey);
  cairo_surface_mark_dirty(outside);
  cairo_set_source_surface(cr, grey, left, top);
  cairo_paint(cr);
  SetColour(cr, kOutsideTint);
  // The A8 surface supplies the opacity per pixel and the current source supplies the colour, so
  // foreground pixels, with opacity 0, stay as they are.
  cairo_mask_surface(cr, outside, left, top);
  cairo_surface_destroy(grey);
  cairo_surface_destroy(outside);
}

// --- caption and legend -----------------------------------------------------------------------

enum class Swatch {
  kNone,
  kOutside,
  kDirection,
  kCore,
  kInvertedCore,
  kDelta,
  kEnding,
  kBifurcation
};

struct Item {
  Swatch swatch;
  std::string text;
  bool bold;
};

// A laid-out panel: rows of items, each at its x offset.
struct PlacedItem {
  Item item;
  double x;
};
struct Row {
  std::vector<PlacedItem> items;
};

// Both measuring and drawing select the font here, so the widths used for the layout match the
// text that is drawn.
void SelectFont(cairo_t* cr, const Style& s, bool bold) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, s.font);
}

// Swatches are about 1.8 font sizes wide; the rest is the space before the text.
double SwatchWidth(const Style& s, Swatch w) { return w == Swatch::kNone ? 0 : 2.2 * s.font; }

double ItemWidth(cairo_t* cr, const Style& s, const Item& item) {
  SelectFont(cr, s, item.bold);
  cairo_text_extents_t e;
  cairo_text_extents(cr, item.text.c_str(), &e);
  // The advance is used instead of the inked width, so leading and trailing space counts as well.
  return SwatchWidth(s, item.swatch) + e.x_advance;
}

// Fills rows left to right, starting a new row when the next item does not fit.
void Flow(cairo_t* cr, const Style& s, const std::vector<Item>& items, double width,
          std::vector<Row>* rows) {
  const double gap = 1.4 * s.font;
  Row row;
  double x = 0;
  for (const Item& item : items) {
    const double w = ItemWidth(cr, s, item);
    // With width 100, gap 10 and three items of 40, the first two sit at 0 and 50; the third would
    // end at 140 and opens a new row. The check for an empty row lets an item wider than the panel
    // take a row of its own, without an empty row before it.
    if (!row.items.empty() && x + w > width) {
      rows->push_back(row);
      row = Row{};
      x = 0;
    }
    row.items.push_back(PlacedItem{item, x});
    x += w + gap;
  }
  // Stores the last, partly filled row; an empty item list adds none.
  if (!row.items.empty()) rows->push_back(row);
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string DirectionLegend(const Style& s) {
  const int step = DirectionStep(s);
  if (step == 1) return "ridge direction per block";
  const std::string n = std::to_string(step);
  return "ridge direction, one block in " + n + " x " + n;
}

// Every Flow call starts on a new row, so the heading, the sub-scores, the findings and the legend
// never share one, however short they are.
std::vector<Row> LayOutPanel(cairo_t* cr, const Style& s, const QualityObservation& o,
                             const std::string& title, double width) {
  std::vector<Row> rows;
  std::vector<Item> head = {{Swatch::kNone, "quality " + std::to_string(o.score), true}};
  if (!title.empty()) head.push_back({Swatch::kNone, title, false});
  head.push_back(
      {Swatch::kNone, std::to_string(o.width) + " x " + std::to_string(o.height), false});
  Flow(cr, s, head, width, &rows);

  const kiv::QualityDetails& d = o.details;
  const std::pair<const char*, int> scores[] = {{"contrast", d.contrastScore},
                                                {"clarity", d.clarityScore},
                                                {"block", d.blockScore},
                                                {"dark pixels", d.darkPixelPercent},
                                                {"consistency", d.consistencyScore},
                                                {"balance", d.balanceScore},
                                                {"area", d.areaScore},
                                                {"minutiae", d.minutiaeScore}};
  std::vector<Item> sub;
  for (const auto& [name, value] : scores)
    sub.push_back({Swatch::kNone, std::string(name) + " " + std::to_string(value), false});
  Flow(cr, s, sub, width, &rows);

  size_t cores = 0, deltas = 0, endings = 0;
  // Everything that is not a delta counts as a core, so inverted cores are included in the number
  // of cores.
  for (const SingularPoint& p : o.singularPoints)
    (p.kind == SingularKind::kDelta ? deltas : cores)++;
  for (const ObservedMinutia& m : o.minutiae) endings += m.ending ? 1 : 0;
  const std::vector<Item> found = {
      {Swatch::kNone, "found: " + Plural(cores, "core", "cores"), false},
      {Swatch::kNone, Plural(deltas, "delta", "deltas"), false},
      {Swatch::kNone,
       Plural(o.minutiae.size(), "minutia", "minutiae") + " (" +
           Plural(endings, "ending", "endings") + ", " +
           Plural(o.minutiae.size() - endings, "bifurcation", "bifurcations") + ")",
       false}};
  Flow(cr, s, found, width, &rows);

  // The legend is the same for every image, even when a symbol does not occur on the map.
  const std::vector<Item> legend = {{Swatch::kOutside, "outside the foreground", false},
                                    {Swatch::kDirection, DirectionLegend(s), false},
                                    {Swatch::kCore, "core", false},
                                    {Swatch::kInvertedCore, "inverted core", false},
                                    {Swatch::kDelta, "delta", false},
                                    {Swatch::kEnding, "ending", false},
                                    {Swatch::kBifurcation, "bifurcation", false}};
  Flow(cr, s, legend, width, &rows);
  return rows;
}

// Used both for the height of the picture and for placing the rows, so the two cannot drift apart.
double RowHeight(const Style& s) { return 1.9 * s.font; }

void DrawSwatch(cairo_t* cr, const Style& s, Swatch w, double x, double yMid) {
  // Turns the font size back into a symbol scale: 12.5 gives 1 and 31.25 gives 2.5.
  const double u = s.font / 12.5;
  const double cx = x + 0.9 * s.font;
  switch (w) {
    case Swatch::kNone:
      break;
    case Swatch::kOutside:
      cairo_rectangle(cr, x, yMid - 0.6 * s.font, 1.8 * s.font, 1.2 * s.font);
      cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
      // Keeps the rectangle as the current path, so the tint is laid over the same area as on the
      // map.
      cairo_fill_preserve(cr);
      SetColour(cr, kOutsideTint, kOutsideTintAlpha);
      cairo_fill(cr);
      break;
    case Swatch::kDirection:
      cairo_rectangle(cr, x, yMid - 0.6 * s.font, 1.8 * s.font, 1.2 * s.font);
      cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
      cairo_fill(cr);
      cairo_set_line_width(cr, 1.6 * u);
      SetColour(cr, kDirectionColour);
      // The strokes start at 0.3, 0.85 and 1.4 font sizes; the last ends at 1.75, just inside the
      // box of 1.8.
      for (int i = 0; i < 3; ++i) {
        const double sx = x + (0.3 + 0.55 * i) * s.font;
        cairo_move_to(cr, sx, yMid + 0.35 * s.font);
        cairo_line_to(cr, sx + 0.35 * s.font, yMid - 0.35 * s.font);
      }
      cairo_stroke(cr);
      break;
    case Swatch::kCore:
    case Swatch::kInvertedCore:
      DrawCore(cr, cx, yMid, u * 0.8, w == Swatch::kInvertedCore);
      break;
    case Swatch::kDelta:
      // The triangle reaches further above its centre than below it, so it is moved down a little
      // to look centred in the row.
      DrawDelta(cr, cx, yMid + 0.1 * s.font, u * 0.8);
      break;
    case Swatch::kEnding:
    case Swatch::kBifurcation:
      // Direction 0 points the tail right by 10u, which is 0.8 font sizes; starting 0.4 to the
      // left centres it in the swatch.
      DrawMinutia(cr, cx - 0.4 * s.font, yMid, 0, w == Swatch::kEnding, u);
      break;
  }
}

void DrawPanel(cairo_t* cr, const Style& s, const std::vector<Row>& rows, double left, double top) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const double yMid = top + (i + 0.5) * RowHeight(s);
    for (const PlacedItem& p : rows[i].items) {
      DrawSwatch(cr, s, p.item.swatch, left + p.x, yMid);
      SelectFont(cr, s, p.item.bold);
      // Set again for every item, because DrawSwatch leaves its own colour in the context.
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      // cairo places text by its baseline, which is put 0.35 font sizes below the middle so that
      // the letters look centred.
      cairo_move_to(cr, left + p.x + SwatchWidth(s, p.item.swatch), yMid + 0.35 * s.font);
      cairo_show_text(cr, p.item.text.c_str());
    }
  }
}

}  // namespace

bool DrawQualityMap(const uint8_t* pixels, const QualityObservation& o, const std::string& title,
                    MapPicture* out, std::string* error) {
  const Style s = StyleFor(o.width, o.height);
  // The panel is at least wide enough for a legend of a few rows under a narrow image.
  const int width = std::max(o.width, static_cast<int>(std::ceil(34.0 * s.font)));
  // For a 300 x 400 image the font is 12.5, the width becomes 425 and this leaves 409 for the
  // rows; the image then starts at x = 62.
  const double inner = width - 2 * s.margin;

  // Measuring text needs a cairo context, but the real surface cannot be made until the rows are
  // known; one pixel is enough for this.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* measure = cairo_create(probe);
  const std::vector<Row> rows = LayOutPanel(measure, s, o, title, inner);
  cairo_destroy(measure);
  cairo_surface_destroy(probe);

  MapPicture picture;
  picture.width = width;
  picture.imageLeft = (width - o.width) / 2;
  picture.imageTop = 0;
  // Adds a margin above and below the rows: at font 12.5, six rows take 16 + 6 x 23.75 = 158.5,
  // rounded up to 159.
  picture.height =
      o.height + static_cast<int>(std::ceil(2 * s.margin + rows.size() * RowHeight(s)));

  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    *error = "cannot draw a map of " + std::to_string(picture.width) + " x " +
             std::to_string(picture.height) +
             " pixels: " + cairo_status_to_string(cairo_surface_status(surface));
    // cairo reports failure through an error surface, not a null pointer, and that is released
    // like any other. `out` is left untouched on this path.
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  // White fills the strips beside a narrow image and the background of the panel.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const double left = picture.imageLeft, top = picture.imageTop;
  DrawImage(cr, pixels, o, left, top);
  DrawDirections(cr, o, left, top, s);
  for (const ObservedMinutia& m : o.minutiae)
    DrawMinutia(cr, left + m.x + 0.5, top + m.y + 0.5, m.direction, m.ending, s.unit);
  // Drawn after the minutiae, so cores and deltas stay visible where many minutiae crowd around
  // them.
  for (const SingularPoint& p : o.singularPoints) {
    if (p.kind == SingularKind::kDelta)
      DrawDelta(cr, left + p.x + 0.5, top + p.y + 0.5, s.unit);
    else
      DrawCore(cr, left + p.x + 0.5, top + p.y + 0.5, s.unit,
               p.kind == SingularKind::kInvertedCore);
  }
  DrawPanel(cr, s, rows, s.margin, o.height + s.margin);
  cairo_destroy(cr);

  // Finishes any pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The cast comes first so that the product is computed as size_t and cannot overflow int.
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* out = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
    for (int x = 0; x < picture.width; ++x) {
      // RGB24 holds each pixel as a 32-bit word in native byte order with red in bits 16 to 23;
      // shifting the word gives R, G, B on any machine, which copying bytes would not.
      out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(row[x]);
    }
  }
  cairo_surface_destroy(surface);
  *out = std::move(picture);
  return true;
}

}  // namespace kivfir
