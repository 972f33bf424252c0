// brenmoor-records' map and page at a line's scale, over made-up series of
// runs (one run, 200, 100,000, every run passing, five stations over 30
// days): the map's layout rules checked on the very boxes its painter and its
// SVG draw the labels in, then on the pictures themselves, as Qt paints the
// PNG and as librsvg renders the SVG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/map/pin_map.h"
#include "records/map/summary_map.h"
#include "support/record_series.h"

namespace brenmoor {
namespace {

using records::MapPoint;
using records::MapRect;
using records::MapShape;
using records::PinMap;
using Role = MapShape::Role;

struct Drawn {
  testsupport::RecordSeries series;
  records::Summary summary;
  PinMap map;
};

// Each series summed up and drawn once for the suite: 100,000 runs take a few seconds.
const std::vector<Drawn>& AllDrawn() {
  static const std::vector<Drawn> drawn = [] {
    std::vector<Drawn> all;
    for (const testsupport::RecordSeries& series : testsupport::LookedAtSeries()) {
      records::Summary summary = testsupport::SummedSeries(series);
      PinMap map = records::SummaryMap(summary);
      all.push_back({series, std::move(summary), std::move(map)});
    }
    return all;
  }();
  return drawn;
}

int Right(const MapRect& r) { return r.left + r.width; }
int Bottom(const MapRect& r) { return r.top + r.height; }

bool Overlap(const MapRect& a, const MapRect& b) {
  return a.left < Right(b) && b.left < Right(a) && a.top < Bottom(b) && b.top < Bottom(a);
}

bool Contains(const MapRect& outer, const MapRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && Right(inner) <= Right(outer) &&
         Bottom(inner) <= Bottom(outer);
}

std::string Said(const MapRect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.width) + " x " +
         std::to_string(r.height) + ")";
}

std::string Said(const MapShape& s) {
  if (s.kind == MapShape::Kind::Text) return "\"" + s.text + "\" at " + Said(s.rect);
  if (s.kind == MapShape::Kind::Line) return "line " + s.id + (s.pin > 0 ? " of pin " + std::to_string(s.pin) : "");
  return (s.pin > 0 ? "box of pin " + std::to_string(s.pin) : "box " + s.id) + " at " + Said(s.rect);
}

// Whether a line of `width` drawn through `points` covers any of `r`'s
// pixels but its edge's.
bool Crosses(const std::vector<MapPoint>& points, int width, const MapRect& r) {
  const double reach = width / 2.0 - 1;  // a line may touch a label's edge
  for (std::size_t i = 1; i < points.size(); ++i) {
    const MapPoint a = points[i - 1];
    const MapPoint b = points[i];
    const int steps = static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) * 2)) + 1;
    for (int k = 0; k <= steps; ++k) {
      const double x = a.x + (b.x - a.x) * k / steps;
      const double y = a.y + (b.y - a.y) * k / steps;
      if (x > r.left - reach && x < Right(r) + reach && y > r.top - reach && y < Bottom(r) + reach) return true;
    }
  }
  return false;
}

std::vector<const MapShape*> Labels(const PinMap& map) {
  std::vector<const MapShape*> labels;
  for (const MapShape& s : map.shapes) {
    if (s.kind == MapShape::Kind::Text) labels.push_back(&s);
  }
  return labels;
}

class MapLayout : public ::testing::TestWithParam<int> {
 protected:
  const Drawn& Of() const { return AllDrawn()[static_cast<std::size_t>(GetParam())]; }
};

TEST_P(MapLayout, EveryLabelIsInsideThePicture) {
  const PinMap& map = Of().map;
  for (const MapShape* label : Labels(map)) {
    EXPECT_TRUE(Contains({0, 0, map.width, map.height}, label->rect))
        << Said(*label) << " is not inside the " << map.width << " x " << map.height << " map";
  }
}

TEST_P(MapLayout, NoTwoLabelsOverlap) {
  const std::vector<const MapShape*> labels = Labels(Of().map);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      EXPECT_FALSE(Overlap(labels[i]->rect, labels[j]->rect)) << Said(*labels[i]) << " over " << Said(*labels[j]);
    }
  }
}

// A label is written on the box it lies in (the map, the chip, its pin, its
// level's box), never partly over another, nor under one painted after it;
// no line runs through it.
TEST_P(MapLayout, NoBoxOrLineCoversALabel) {
  const std::vector<MapShape>& shapes = Of().map.shapes;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const MapShape& label = shapes[i];
    if (label.kind != MapShape::Kind::Text) continue;
    for (std::size_t j = 0; j < shapes.size(); ++j) {
      const MapShape& other = shapes[j];
      if (other.kind == MapShape::Kind::Line) {
        EXPECT_FALSE(Crosses(other.points, other.lineWidth, label.rect)) << Said(other) << " through " << Said(label);
      } else if (other.kind != MapShape::Kind::Text && Overlap(other.rect, label.rect)) {
        EXPECT_TRUE(Contains(other.rect, label.rect)) << Said(other) << " partly over " << Said(label);
        EXPECT_FALSE(j > i && other.filled) << Said(other) << " painted over " << Said(label);
      }
    }
  }
}

double DistanceTo(MapPoint p, MapPoint a, MapPoint b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double along = dx == 0 && dy == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  const double t = std::clamp(along, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Two shorts' lines never run along each other, even where they share a
// pin: else 53-54 and 54-55 would read as one line from 53 to 55.
TEST_P(MapLayout, NoTwoShortsRunTogether) {
  std::vector<const MapShape*> shorts;
  for (const MapShape& s : Of().map.shapes) {
    if (s.role == Role::Short) shorts.push_back(&s);
  }
  for (const MapShape* one : shorts) {
    for (const MapShape* other : shorts) {
      if (one == other) continue;
      // Their stretches inside the chip, from the first bend to the last:
      // lines of shorts sharing a pin both come in from before it.
      const std::vector<MapPoint>& p = one->points;
      for (std::size_t i = 2; i + 1 < p.size(); ++i) {
        for (int k = 1; k < 10; ++k) {
          const MapPoint at{p[i - 1].x + (p[i].x - p[i - 1].x) * k / 10, p[i - 1].y + (p[i].y - p[i - 1].y) * k / 10};
          for (std::size_t j = 2; j + 1 < other->points.size(); ++j) {
            EXPECT_GT(DistanceTo(at, other->points[j - 1], other->points[j]), one->lineWidth)
                << one->id << " runs along " << other->id;
          }
        }
      }
    }
  }
}

// Every count is drawn once, with what it counts: each marked pin's runs,
// each short's and each stuck line's.
TEST_P(MapLayout, EveryCountIsDrawn) {
  const Drawn& drawn = Of();
  std::map<int, std::string> pinCounts;
  std::map<std::string, std::string> faultCounts;  // by the id of the mark counted
  std::set<std::string> marks;
  for (const MapShape& s : drawn.map.shapes) {
    if (s.role == Role::PinCount) {
      EXPECT_TRUE(pinCounts.emplace(s.pin, s.text).second) << "pin " << s.pin << " twice";
    }
    if (s.role == Role::ShortCount || s.role == Role::LevelCount) {
      EXPECT_TRUE(faultCounts.emplace(s.id, s.text).second) << s.id << " counted twice";
    }
    if (s.role == Role::Short || s.role == Role::Level) {
      marks.insert(s.id);
      EXPECT_GT(s.count, 0) << s.id;
    }
  }
  for (int pin = 1; pin <= 112; ++pin) {
    const std::int64_t count = drawn.summary.PinCounts()[static_cast<std::size_t>(pin)];
    if (count == 0) {
      EXPECT_EQ(pinCounts.count(pin), 0u) << "pin " << pin << " was not marked";
    } else {
      EXPECT_EQ(pinCounts[pin], std::to_string(count)) << "pin " << pin;
    }
  }
  for (const MapShape& s : drawn.map.shapes) {
    if (s.role == Role::Short || s.role == Role::Level) {
      EXPECT_EQ(faultCounts[s.id], std::to_string(s.count)) << s.id << " has no count of its runs";
    }
  }
  EXPECT_EQ(faultCounts.size(), marks.size());
  const std::vector<records::FaultRank> faults = records::MapFaults(drawn.summary);
  EXPECT_EQ(marks.empty(), faults.empty()) << "the faults found are drawn";
}

// Each pin in the shade of its count, or the unmarked pins' colour: no
// colour the legend does not show; and no line of the legend ends in a colon.
TEST_P(MapLayout, TheLegendSaysWhatEachColourIs) {
  const Drawn& drawn = Of();
  const auto& counts = drawn.summary.PinCounts();
  const std::int64_t most = *std::max_element(counts.begin(), counts.end());
  for (const MapShape& s : drawn.map.shapes) {
    if (s.role != Role::PinBox) continue;
    EXPECT_EQ(s.fill, records::PinShade(counts[static_cast<std::size_t>(s.pin)], most)) << "pin " << s.pin;
  }
  const std::vector<const MapShape*> labels = Labels(drawn.map);
  for (const MapShape* label : labels) {
    if (label->text.back() != ':') continue;
    const bool followed = std::any_of(drawn.map.shapes.begin(), drawn.map.shapes.end(), [&](const MapShape& s) {
      return s.rect.top == label->rect.top && s.rect.left >= Right(label->rect) && s.kind != MapShape::Kind::Line;
    });
    EXPECT_TRUE(followed) << Said(*label) << " is followed by nothing";
  }
}

// The boxes hold their texts in the fonts the PNG is painted in.
TEST_P(MapLayout, EveryLabelHoldsItsText) {
  for (const MapShape* label : Labels(Of().map)) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(label->fontPixels);
    font.setBold(label->bold);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QString::fromStdString(label->text));
    EXPECT_LE(width, label->rect.width) << Said(*label) << " is " << width << " wide";
    EXPECT_LE(width, records::LabelWidth(label->text, label->fontPixels, label->bold)) << Said(*label);
    EXPECT_LE(metrics.ascent() + metrics.descent(), label->rect.height + 2) << Said(*label);
  }
}

// What only one label adds to the painted map: the pixels where the map
// painted without it differs.
MapRect InkOf(const QImage& whole, const PinMap& map, std::size_t label) {
  PinMap without = map;
  without.shapes.erase(without.shapes.begin() + static_cast<std::ptrdiff_t>(label));
  const QImage other = records::MapImage(without);
  const MapRect r = map.shapes[label].rect;
  // Only around the label: the rest is the same.
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  for (int y = std::max(0, r.top - 20); y < std::min(map.height, Bottom(r) + 20); ++y) {
    for (int x = std::max(0, r.left - 40); x < std::min(map.width, Right(r) + 40); ++x) {
      if (whole.pixel(x, y) == other.pixel(x, y)) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? MapRect{} : MapRect{left, top, right - left + 1, bottom - top + 1};
}

// In the PNG, each count shows, and all of it inside its box.
TEST_P(MapLayout, EveryCountShowsInsideItsBoxInThePng) {
  const PinMap& map = Of().map;
  const QImage whole = records::MapImage(map);
  ASSERT_EQ(whole.size(), QSize(map.width, map.height));
  for (std::size_t i = 0; i < map.shapes.size(); ++i) {
    const MapShape& s = map.shapes[i];
    if (s.role != Role::PinCount && s.role != Role::ShortCount && s.role != Role::LevelCount &&
        s.role != Role::LevelText)
      continue;
    const MapRect ink = InkOf(whole, map, i);
    ASSERT_GT(ink.width, 0) << Said(s) << " does not show";
    EXPECT_TRUE(Contains({s.rect.left - 1, s.rect.top - 1, s.rect.width + 2, s.rect.height + 2}, ink))
        << Said(s) << " is drawn at " << Said(ink);
  }
}

// Where the ink is in a label's box: the pixels darker than its white ground.
MapRect DarkIn(const QImage& image, const MapRect& r) {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  for (int y = r.top; y < Bottom(r); ++y) {
    for (int x = r.left; x < Right(r); ++x) {
      if (qGray(image.pixel(x, y)) > 160) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? MapRect{} : MapRect{left, top, right - left + 1, bottom - top + 1};
}

// The SVG as librsvg renders it (Debian's rsvg-convert).
QImage ByLibrsvg(const QTemporaryDir& scratch, const QString& svg) {
  QProcess rsvg;
  rsvg.start("rsvg-convert", {svg, "-o", scratch.filePath("librsvg.png")});
  EXPECT_TRUE(rsvg.waitForFinished(60000));
  EXPECT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
  return QImage(scratch.filePath("librsvg.png"));
}

// The SVG in a page of its own as headless Chromium shows it, on a profile
// it throws away; without its sandbox only as root, which it refuses otherwise.
QImage ByChromium(const QTemporaryDir& scratch, const PinMap& map) {
  QFile page(scratch.filePath("map.html"));
  EXPECT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<!DOCTYPE html>\n<html><body style=\"margin: 0\">\n" + records::MapSvg(map, false) +
             "\n</body></html>\n");
  page.close();
  QStringList args{"--headless",
                   "--disable-gpu",
                   "--no-first-run",
                   "--disable-background-networking",
                   "--disable-component-update",
                   "--disable-sync",
                   "--user-data-dir=" + scratch.filePath("profile"),
                   "--hide-scrollbars",
                   "--force-device-scale-factor=1",
                   QString("--window-size=%1,%2").arg(map.width).arg(map.height),
                   "--screenshot=" + scratch.filePath("chromium.png"),
                   QUrl::fromLocalFile(page.fileName()).toString()};
  if (::geteuid() == 0) args.prepend("--no-sandbox");
  QProcess chromium;
  chromium.start("chromium", args);
  EXPECT_TRUE(chromium.waitForFinished(120000));
  EXPECT_EQ(chromium.exitCode(), 0) << chromium.readAllStandardError().toStdString();
  return QImage(scratch.filePath("chromium.png"));
}

// librsvg and Chromium render the SVG's counts and pins' numbers where Qt
// paints them in the PNG, to a pixel or two.
TEST_P(MapLayout, TheSvgShowsTheCountsWhereThePngDoes) {
  const PinMap& map = Of().map;
  const QTemporaryDir scratch;
  const QString svg = scratch.filePath("map.svg");
  QString why;
  ASSERT_TRUE(records::WriteMap(map, svg, why)) << why.toStdString();
  const QImage painted = records::MapImage(map);
  for (const auto& [reader, rendered] :
       {std::pair("librsvg", ByLibrsvg(scratch, svg)), std::pair("Chromium", ByChromium(scratch, map))}) {
    ASSERT_EQ(rendered.size(), painted.size()) << reader;
    int compared = 0;
    for (const MapShape& s : map.shapes) {
      // The counts, on white, and the numbers of the pins on the unmarked pins' pale grey.
      const bool plainPin = s.role == Role::PinNumber && Of().summary.PinCounts()[static_cast<std::size_t>(s.pin)] == 0;
      if (s.role != Role::PinCount && s.role != Role::ShortCount && s.role != Role::LevelCount && !plainPin) continue;
      const MapRect seen = DarkIn(rendered, s.rect);
      const MapRect png = DarkIn(painted, s.rect);
      ASSERT_GT(seen.width, 0) << Said(s) << " not in " << reader << "'s rendering";
      ASSERT_GT(png.width, 0) << Said(s) << " not in the PNG";
      EXPECT_LE(std::abs((seen.top + Bottom(seen)) - (png.top + Bottom(png))), 2)
          << Said(s) << ": at " << Said(seen) << " in " << reader << "'s rendering, " << Said(png) << " in the PNG";
      EXPECT_LE(std::abs((seen.left + Right(seen)) - (png.left + Right(png))), 3)
          << Said(s) << ": at " << Said(seen) << " in " << reader << "'s rendering, " << Said(png) << " in the PNG";
      ++compared;
    }
    EXPECT_GT(compared, 0) << reader;
  }
}

std::string SeriesName(const ::testing::TestParamInfo<int>& info) {
  std::string name = testsupport::LookedAtSeries()[static_cast<std::size_t>(info.param)].name;
  std::replace(name.begin(), name.end(), '-', '_');
  return "Of_" + name;
}

struct Ran {
  int status = -1;
  QString out;
  QString err;
};

Ran Finished(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString() << " did not end";
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Where each of `wanted` first is in `lines`, in their order; -1 for one not there.
std::vector<qsizetype> Places(const QStringList& lines, const QStringList& wanted) {
  std::vector<qsizetype> at;
  for (const QString& w : wanted) at.push_back(lines.indexOf(w));
  return at;
}

// The page of 60 runs as python3's HTML parser reads it, and the printed
// summary: each leads with the faults found, then the pins; each pin's
// "marked with" the same in both, capped the same.
TEST(ThePage, LeadsWithTheFaultsThenThePinsAndCapsWhatIsMarkedWithAPin) {
  const testsupport::RecordSeries series = testsupport::SeriesNamed("60-runs", 60);
  const QTemporaryDir scratch;
  QString why;
  ASSERT_TRUE(testsupport::WriteSeries(series, scratch.filePath("records"), why)) << why.toStdString();
  const QString page = scratch.filePath("runs.html");
  const Ran summed = Finished(BRENMOOR_RECORDS, {"--html", page, scratch.filePath("records")});
  ASSERT_EQ(summed.status, 0) << summed.err.toStdString();
  const Ran read = Finished("python3", {READ_PAGE, page});
  ASSERT_EQ(read.status, 0) << read.err.toStdString();
  const QStringList seen = read.out.split('\n');

  const std::vector<qsizetype> order =
      Places(seen, {"h1 Board test runs", "h2 Faults, most often first", "svg", "h2 Pins marked, most often first",
                    "h2 By station", "h2 By day (UTC)"});
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()) && order.front() >= 0) << read.out.toStdString();
  EXPECT_EQ(seen.filter(QRegularExpression("^h2 ")).value(0), "h2 Faults, most often first") << read.out.toStdString();
  const QStringList text = summed.out.split('\n');
  const std::vector<qsizetype> printed =
      Places(text, {"Faults, most often first", "Pins marked, most often first", "By station", "By day (UTC)"});
  EXPECT_TRUE(std::is_sorted(printed.begin(), printed.end()) && printed.front() == 2) << summed.out.toStdString();

  // Each pin's row in both, against the pins the summary ranks.
  std::map<int, QString> printedWith;
  for (qsizetype i = printed[1] + 2; i < text.size() && !text[i].isEmpty(); ++i) {
    const QStringList cells = text[i].trimmed().split(QRegularExpression("  +"));
    ASSERT_EQ(cells.size(), 5) << text[i].toStdString();
    printedWith[cells[0].toInt()] = cells[4];
  }
  const QStringList rows = seen.filter(QRegularExpression("^row pins \\d"));
  const std::vector<records::PinRank> pareto = testsupport::SummedSeries(series).Pareto();
  ASSERT_EQ(static_cast<std::size_t>(rows.size()), pareto.size()) << read.out.toStdString();
  bool capped = false;
  for (const records::PinRank& rank : pareto) {
    const QString row = rows.filter(QRegularExpression(QString("^row pins %1\\|").arg(rank.pin))).value(0);
    const QString with = row.section('|', 4);
    EXPECT_EQ(with, printedWith[rank.pin]) << "pin " << rank.pin << ": the page and the text differ";
    qsizetype named = 0;
    for (auto pins = QRegularExpression("\\d+ \\(\\d+\\)").globalMatch(with); pins.hasNext(); pins.next()) ++named;
    const std::size_t more =
        rank.markedWith.size() > records::kMostMarkedWith ? rank.markedWith.size() - records::kMostMarkedWith : 0;
    EXPECT_EQ(static_cast<std::size_t>(named), rank.markedWith.size() - more) << row.toStdString();
    if (more > 0) {
      EXPECT_TRUE(with.endsWith(QString(" and %1 more").arg(more))) << row.toStdString();
      capped = true;
    }
  }
  EXPECT_TRUE(capped) << "a stuck line's pins are each marked with fifteen others";
}

INSTANTIATE_TEST_SUITE_P(FiveSeries, MapLayout,
                         ::testing::Range(0, static_cast<int>(testsupport::LookedAtSeries().size())), SeriesName);

}  // namespace
}  // namespace brenmoor

// GoogleTest's main with a Qt Gui application, for the fonts, on no display.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
