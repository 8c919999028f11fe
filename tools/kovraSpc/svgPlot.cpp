// The plot: a white page with a title, a legend, the plot area with its
// axes, ticks and grid, for an interferogram the zero-path-difference region
// shaded behind the traces, and one path per drawn subfile, each point at the
// file's own X value (a wavenumber axis runs from high to low, as infrared
// spectra are read). A trace longer than twice the plot area's width in pixels
// is reduced to the minimum and maximum of each stretch of points that a pixel
// column holds, drawn in the order they occur: the file stays small (a few
// tens of kilobytes per trace) and no peak is lost.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "axisNames.h"
#include "formattedText.h"
#include "reports.h"

namespace kovraspc {

namespace {

using kovra::spc::SpcContents;
using kovra::spc::SpcSubfile;

constexpr double pageWidth = 1000;
constexpr double pageHeight = 600;
constexpr double areaLeft = 100;
constexpr double areaRight = 970;
constexpr double areaTop = 100;
constexpr double areaBottom = 530;
constexpr int columns = static_cast<int>(areaRight - areaLeft);

// Distinguishable on white, also in grey print.
const char* const traceColours[maxPlottedTraces] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                                    "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control bytes are not allowed in XML text.
                out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

struct Range {
    double low;
    double high;
};

// Tick positions at 1, 2 or 5 times a power of ten, about six of them.
std::vector<double> ticks(Range range) {
    const double span = range.high - range.low;
    const double rough = span / 6.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * magnitude;
        if (step >= rough) break;
    }
    std::vector<double> values;
    if (!(step > 0.0) || !std::isfinite(step)) return values;
    for (double t = std::ceil(range.low / step) * step; t <= range.high + step * 1e-9 && values.size() < 20; t += step)
        values.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
    return values;
}

std::string tickLabel(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

class Frame {
public:
    // highToLow: the X axis runs from its high end on the left.
    Frame(Range x, Range y, bool highToLow) : x_(x), y_(y), highToLow_(highToLow) {}
    double px(double x) const {
        const double share = (x - x_.low) / (x_.high - x_.low);
        return areaLeft + (highToLow_ ? 1.0 - share : share) * (areaRight - areaLeft);
    }
    double py(double y) const { return areaBottom - (y - y_.low) / (y_.high - y_.low) * (areaBottom - areaTop); }
    Range x() const { return x_; }
    Range y() const { return y_; }

private:
    Range x_;
    Range y_;
    bool highToLow_;
};

// A range to draw low to high in: padded by 5 % of its span, or a band
// around a single value, or the widest finite range for a span too wide to
// subtract.
Range drawnRange(double low, double high, double pad) {
    if (!(low <= high)) return {-1.0, 1.0};
    if (!(high - low > std::fabs(high) * 1e-12) || !std::isfinite(high - low)) {
        const double half = std::isfinite(high - low) ? std::max(std::fabs(high) * 0.1, 1.0) : 0.0;
        if (half == 0.0) return {-std::numeric_limits<double>::max() / 4, std::numeric_limits<double>::max() / 4};
        return {low - half, high + half};
    }
    return {low - pad * (high - low), high + pad * (high - low)};
}

// The largest deviation from the mean of a stretch of the trace: the centre
// burst of an interferogram. The region around it reaches as far as the
// deviation stays above a fifth of that peak, within a sixteenth of the
// stretch on either side.
struct ZpdRegion {
    std::size_t peak = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    double deviation = 0.0;  // of the peak from the mean
};

ZpdRegion zpdRegion(const SpcContents& contents, const SpcSubfile& subfile, std::size_t from, std::size_t to) {
    ZpdRegion region;
    region.peak = from;
    double sum = 0.0;
    std::size_t finite = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double v = contents.y(subfile, i);
        if (std::isfinite(v)) {
            sum += v;
            ++finite;
        }
    }
    const double mean = finite > 0 ? sum / static_cast<double>(finite) : 0.0;
    double largest = -1.0;
    for (std::size_t i = from; i < to; ++i) {
        const double deviation = std::fabs(contents.y(subfile, i) - mean);
        if (std::isfinite(deviation) && deviation > largest) {
            largest = deviation;
            region.peak = i;
        }
    }
    region.deviation = std::max(largest, 0.0);
    const std::size_t n = to - from;
    const std::size_t window = std::max<std::size_t>(n / 16, 1);
    const std::size_t minimumHalf = std::max<std::size_t>(n / 200, 2);
    region.first = region.peak;
    region.last = region.peak;
    const std::size_t low = region.peak > from + window ? region.peak - window : from;
    const std::size_t high = std::min(to - 1, region.peak + window);
    for (std::size_t j = low; j <= high; ++j) {
        if (std::fabs(contents.y(subfile, j) - mean) >= 0.2 * largest) {
            region.first = std::min(region.first, j);
            region.last = std::max(region.last, j);
        }
    }
    region.first = std::min(region.first, region.peak > from + minimumHalf ? region.peak - minimumHalf : from);
    region.last = std::max(region.last, std::min(to - 1, region.peak + minimumHalf));
    return region;
}

// The zero-path-difference regions of an interferogram (no other trace has
// one). This system's interferograms hold the forward half of a scan, then the
// reverse half, each with its own centre burst: one of an even count gets a
// region per half, unless one half has no burst to speak of (a single-sided
// one). Any other gets one region around its largest deviation, or around
// fpeakpt where the file names it.
std::vector<ZpdRegion> zpdRegions(const SpcContents& contents, const SpcSubfile& subfile) {
    const std::size_t n = subfile.points;
    if (contents.header.fytype != interferogramType || n == 0) return {};
    if (n >= 16 && n % 2 == 0 && contents.header.fpeakpt == 0) {
        const ZpdRegion forward = zpdRegion(contents, subfile, 0, n / 2);
        const ZpdRegion reverse = zpdRegion(contents, subfile, n / 2, n);
        const double larger = std::max(forward.deviation, reverse.deviation);
        std::vector<ZpdRegion> regions;
        for (const ZpdRegion& half : {forward, reverse})
            if (half.deviation >= 0.25 * larger) regions.push_back(half);
        return regions;
    }
    ZpdRegion region = zpdRegion(contents, subfile, 0, n);
    if (contents.header.fpeakpt != 0 && contents.header.fpeakpt < n) {
        const std::size_t peak = contents.header.fpeakpt;
        const std::size_t half = std::max<std::size_t>(n / 200, 2);
        region = {peak, peak > half ? peak - half : 0, std::min(n - 1, peak + half), 0.0};
    }
    return {region};
}

void drawAxes(std::string& out, const Frame& frame, const std::string& xLabel, const std::string& yLabel) {
    appendFormatted(out, "<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#222\">\n");
    for (double t : ticks(frame.x())) {
        const double x = frame.px(t);
        appendFormatted(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n", x, areaTop,
                        x, areaBottom);
        appendFormatted(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>\n", x, areaBottom,
                        x, areaBottom + 6);
        appendFormatted(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", x, areaBottom + 22,
                        tickLabel(t).c_str());
    }
    for (double t : ticks(frame.y())) {
        const double y = frame.py(t);
        appendFormatted(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n", areaLeft,
                        y, areaRight, y);
        appendFormatted(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>\n", areaLeft - 6,
                        y, areaLeft, y);
        appendFormatted(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", areaLeft - 9, y + 4,
                        tickLabel(t).c_str());
    }
    appendFormatted(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#222\"/>\n",
                    areaLeft, areaTop, areaRight - areaLeft, areaBottom - areaTop);
    appendFormatted(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"15\">%s</text>\n",
                    (areaLeft + areaRight) / 2, areaBottom + 50, escaped(xLabel).c_str());
    appendFormatted(
        out, "<text transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\" font-size=\"15\">%s</text>\n",
        24.0, (areaTop + areaBottom) / 2, escaped(yLabel).c_str());
    appendFormatted(out, "</g>\n");
}

// One trace as a path: every point while there are few, else per stretch of
// points its minimum and maximum in the order they occur. A value that is not
// finite (X or Y) breaks the line.
void drawTrace(std::string& out, const Frame& frame, const SpcContents& contents, const SpcSubfile& subfile,
               const char* colour) {
    appendFormatted(out, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1\" stroke-linejoin=\"round\" d=\"", colour);
    const std::size_t n = subfile.points;
    bool penDown = false;
    auto point = [&](std::size_t i, double y) {
        // A value beyond what the frame's arithmetic holds (near the largest
        // double) breaks the line too, rather than write "inf" into the path.
        const double x = frame.px(contents.x(subfile, i));
        const double yPixel = frame.py(y);
        if (!std::isfinite(yPixel) || !std::isfinite(x)) {
            penDown = false;
            return;
        }
        appendFormatted(out, "%c%.1f %.1f", penDown ? 'L' : 'M', x, yPixel);
        penDown = true;
    };
    if (n <= 2 * static_cast<std::size_t>(columns)) {
        std::size_t i = 0;
        contents.forEachY(subfile, [&](double y) { point(i++, y); });
    } else {
        for (int c = 0; c < columns; ++c) {
            const std::size_t from = n * static_cast<std::size_t>(c) / columns;
            const std::size_t to = n * static_cast<std::size_t>(c + 1) / columns;
            std::size_t low = from, high = from;
            bool any = false;
            for (std::size_t i = from; i < to; ++i) {
                const double y = contents.y(subfile, i);
                if (!std::isfinite(y)) continue;
                if (!any || y < contents.y(subfile, low)) low = i;
                if (!any || y > contents.y(subfile, high)) high = i;
                any = true;
            }
            if (!any) {
                penDown = false;
                continue;
            }
            const std::size_t firstAt = std::min(low, high), secondAt = std::max(low, high);
            point(firstAt, contents.y(subfile, firstAt));
            if (secondAt != firstAt) point(secondAt, contents.y(subfile, secondAt));
        }
    }
    appendFormatted(out, "\"/>\n");
}

// The X values of the drawn traces, lowest and highest (the ends of an evenly
// spaced axis, every value of an X array).
Range xExtent(const SpcContents& contents, const std::vector<std::size_t>& drawn) {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    auto take = [&](double x) {
        if (!std::isfinite(x)) return;
        low = x < low ? x : low;
        high = x > high ? x : high;
    };
    for (std::size_t s : drawn) {
        const SpcSubfile& subfile = contents.subfiles[s];
        if (subfile.points == 0) continue;
        if (contents.xLayout == kovra::spc::XLayout::evenlySpaced) {
            take(contents.x(subfile, 0));
            take(contents.x(subfile, subfile.points - 1));
        } else {
            for (std::size_t i = 0; i < subfile.points; ++i) take(contents.x(subfile, i));
        }
    }
    return {low, high};
}

}  // namespace

void writePlot(std::string& out, const std::string& fileName, const SpcContents& contents,
               std::optional<std::size_t> chosen, bool drawAll) {
    std::vector<std::size_t> drawn;
    if (chosen) {
        drawn.push_back(*chosen);
    } else {
        for (std::size_t s = 0; s < contents.subfiles.size() && (drawAll || s < maxPlottedTraces); ++s)
            drawn.push_back(s);
    }

    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    // The scale: the finite values of the drawn traces.
    for (std::size_t s : drawn) {
        contents.forEachY(contents.subfiles[s], [&](double v) {
            if (!std::isfinite(v)) return;
            low = v < low ? v : low;
            high = v > high ? v : high;
        });
    }
    const Range xValues = xExtent(contents, drawn);
    // An axis of the points' X values as they are, a value axis with room
    // above and below.
    const Frame frame(drawnRange(xValues.low, xValues.high, 0.0), drawnRange(low, high, 0.05),
                      contents.header.fxtype == wavenumberType);
    const std::string xLabel = xAxisName(contents);
    const std::string yLabel = yAxisName(contents);

    appendFormatted(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    appendFormatted(
        out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
        pageWidth, pageHeight, pageWidth, pageHeight);
    appendFormatted(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
    std::string title = fileName + " \xE2\x80\x94 ";
    if (chosen)
        title += "subfile " + std::to_string(*chosen) + " of " + std::to_string(contents.subfiles.size());
    else
        title += std::to_string(contents.subfiles.size()) + (contents.subfiles.size() == 1 ? " subfile" : " subfiles");
    appendFormatted(out,
                    "<text x=\"%.1f\" y=\"30\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"18\" "
                    "font-weight=\"bold\">%s</text>\n",
                    pageWidth / 2, escaped(title).c_str());

    if (drawn.empty()) {
        drawAxes(out, frame, xLabel, yLabel);
        appendFormatted(
            out,
            "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"15\">"
            "no subfiles</text>\n",
            (areaLeft + areaRight) / 2, (areaTop + areaBottom) / 2);
        appendFormatted(out, "</svg>\n");
        return;
    }

    // The zero-path-difference regions of the first drawn trace, behind everything.
    const SpcSubfile& first = contents.subfiles[drawn.front()];
    for (const ZpdRegion& zpd : zpdRegions(contents, first)) {
        const double ends[] = {frame.px(contents.x(first, zpd.first)), frame.px(contents.x(first, zpd.last))};
        const double xp = frame.px(contents.x(first, zpd.peak));
        if (!std::isfinite(ends[0]) || !std::isfinite(ends[1]) || !std::isfinite(xp)) continue;
        const double x0 = std::min(ends[0], ends[1]);
        const double x1 = std::max(std::max(ends[0], ends[1]), x0 + 2.0);
        const bool rightHalf = xp > (areaLeft + areaRight) / 2;
        appendFormatted(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fff2b3\"/>\n", x0,
                        areaTop, x1 - x0, areaBottom - areaTop);
        appendFormatted(out,
                        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#b08800\" "
                        "stroke-dasharray=\"4 3\"/>\n",
                        xp, areaTop, xp, areaBottom);
        appendFormatted(out,
                        "<text x=\"%.1f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#806000\" "
                        "text-anchor=\"%s\">ZPD region, peak at point %" PRIu64 "</text>\n",
                        xp + (rightHalf ? -5.0 : 5.0), areaTop + 16, rightHalf ? "end" : "start",
                        static_cast<std::uint64_t>(zpd.peak));
    }
    drawAxes(out, frame, xLabel, yLabel);
    for (std::size_t k = 0; k < drawn.size(); ++k)
        drawTrace(out, frame, contents, contents.subfiles[drawn[k]], traceColours[k % maxPlottedTraces]);

    // Legend: a swatch and the subfile's number and Z value per trace (the
    // first maxPlottedTraces of them), in a row above the plot area; what is
    // not drawn, or not in the legend, is named after it.
    double x = areaLeft;
    double y = 58;
    appendFormatted(out, "<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#222\">\n");
    for (std::size_t k = 0; k < drawn.size() && k < maxPlottedTraces; ++k) {
        const SpcSubfile& subfile = contents.subfiles[drawn[k]];
        const std::string label =
            "subfile " + std::to_string(drawn[k]) + " (" + zValueText(contents, subfile.subtime) + ")";
        const double width = 30 + 7.0 * static_cast<double>(label.size());
        if (x + width > areaRight && x > areaLeft) {
            x = areaLeft;
            y += 17;
        }
        appendFormatted(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"4\" fill=\"%s\"/>\n", x, y - 6,
                        traceColours[k % maxPlottedTraces]);
        appendFormatted(out, "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n", x + 18, y, escaped(label).c_str());
        x += width;
    }
    appendFormatted(out, "</g>\n");
    if (drawn.size() > maxPlottedTraces)
        appendFormatted(out,
                        "<text x=\"%.1f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#555\">"
                        "drawn, in the same colours over again: subfiles %" PRIu64 " to %" PRIu64 "</text>\n",
                        areaLeft, y + 17, static_cast<std::uint64_t>(maxPlottedTraces),
                        static_cast<std::uint64_t>(drawn.size() - 1));
    if (!chosen && contents.subfiles.size() > drawn.size()) {
        const std::size_t rest = contents.subfiles.size() - drawn.size();
        appendFormatted(out,
                        "<text x=\"%.1f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#555\">"
                        "not drawn: %" PRIu64 " more, subfiles %" PRIu64 " to %" PRIu64
                        " (kovraSpc plot FILE --subfile N draws one, --subfile all every one)</text>\n",
                        areaLeft, y + 17, static_cast<std::uint64_t>(rest), static_cast<std::uint64_t>(drawn.size()),
                        static_cast<std::uint64_t>(contents.subfiles.size() - 1));
    }
    appendFormatted(out, "</svg>\n");
}

}  // namespace kovraspc
