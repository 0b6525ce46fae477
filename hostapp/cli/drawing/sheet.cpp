// The contact sheet is drawn into a host raster, so that the PNG writer of the frames command
// writes it and the thumbnails are the very pixels the plug-in delivered.
#include "hostapp/cli/drawing/sheet.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "hostapp/cli/drawing/bitmap_font.h"
#include "hostapp/cli/output/frame_output.h"
#include "hostapp/cli/plugin/audio_reader.h"
#include "hostapp/cli/plugin/frame_request.h"

namespace halvorn::cli {
namespace {

constexpr int kMargin = 8;
// Sixteen pixels: one line of text at scale 2 or two lines at scale 1, the two forms drawHeader
// chooses between.
constexpr int kHeaderHeight = 2 * kCellHeight;
// Holds the label's cell and the 3-pixel gap that drawThumbnails leaves above it.
constexpr int kLabelHeight = kCellHeight + 4;
constexpr int kWaveHeight = 64;
constexpr std::uint32_t kAudioChunk = 65536;

constexpr Colour kBackground{32, 32, 32};
constexpr Colour kText{235, 235, 235};
constexpr Colour kWaveBackground{48, 48, 48};
constexpr Colour kWaveAxis{90, 90, 90};
constexpr Colour kWaveColours[] = {{255, 190, 60}, {90, 200, 255}, {120, 230, 120}, {200, 130, 255}};
// Blue comes first in Colour, so this is a dark red.
constexpr Colour kRefused{30, 30, 120};

// The raster's rows seen top row first (row 0 of a host raster is the bottom of the picture).
PixelTarget targetOf(const HostRaster& raster)
{
    // The handle must have been checked for null before this. The target only points into the
    // raster's pixels, so the raster must outlive it.
    const RasterRecord& record = **raster.handle();
    const std::int32_t rowBytes = record.rowBytes;
    std::uint8_t* const pixels = record.pixels;
    // Starts at the last stored row and steps backwards. With 3 rows of 400 bytes the top row lies
    // at offset 800 and the bottom one at 0.
    return PixelTarget{pixels + static_cast<std::ptrdiff_t>(raster.height() - 1) * rowBytes, -static_cast<std::ptrdiff_t>(rowBytes),
                       raster.width(), raster.height()};
}

// Copies pixels without scaling, taking the smaller of the two sizes. Unlike fillRect it does not
// clip to the target, so the rectangle must lie inside it.
void blit(const HostRaster& from, const PixelTarget& to, const PixelRect& at)
{
    const std::size_t rowBytes = static_cast<std::size_t>(std::min(from.width(), at.width)) * 4;
    for (int y = 0; y < std::min(from.height(), at.height); ++y)
        std::copy_n(from.topDownRow(y), rowBytes, to.topRow + (at.y + y) * to.stride + static_cast<std::ptrdiff_t>(at.x) * 4);
}

// The header box holds one line at twice the size or, when that is too wide, two lines at the
// plain size, broken at a space; what does not fit ends in "...".
void drawHeader(const PixelTarget& sheet, const std::string& header, int width)
{
    if (textWidth(header, 2) <= width) {
        drawText(sheet, kMargin, kMargin + (kHeaderHeight - kGlyphHeight * 2) / 2, header, 2, kText);
        return;
    }
    // The lower bound of 4 keeps perLine - 3 positive below; as an unsigned number it would
    // otherwise wrap.
    const auto perLine = static_cast<std::size_t>(std::max(width / kCellWidth, 4));
    std::string first = header;
    std::string second;
    if (header.size() > perLine) {
        // The search may hit a space at position perLine itself, which still leaves a first line
        // of exactly perLine characters.
        const std::size_t space = header.rfind(' ', perLine);
        const std::size_t cut = space != std::string::npos && space > 0 ? space : perLine;
        first = header.substr(0, cut);
        // The space at the break is dropped. Without a usable space the cut falls inside a word
        // and no character is lost.
        second = header.substr(cut + (cut == space ? 1 : 0));
        if (second.size() > perLine) second = second.substr(0, perLine - 3) + "...";
    }
    drawText(sheet, kMargin, kMargin, first, 1, kText);
    drawText(sheet, kMargin, kMargin + kCellHeight, second, 1, kText);
}

// A box in the refused colour that says what was refused, cut to the box's width.
void drawRefusal(const PixelTarget& sheet, const PixelRect& at, const std::string& what)
{
    fillRect(sheet, at.x, at.y, at.width, at.height, kRefused);
    // Allows for the 4-pixel inset on both sides, and keeps at least one character in a very
    // narrow box.
    const auto fits = static_cast<std::size_t>(std::max((at.width - 8) / kCellWidth, 1));
    drawText(sheet, at.x + 4, at.y + 4, what.substr(0, fits), 1, kText);
}

// Returns text only when no thumbnail raster can be made, which ends the sheet. A refused frame is
// added to refused and marked in its box, and the loop goes on.
std::string drawThumbnails(const Plugin& plugin, const OpenFile& file, const std::string& path, const VideoFacts& video,
                           const SheetLayout& layout, const PixelTarget& sheet, std::vector<std::string>* refused)
{
    if (layout.frames.empty()) return "";
    // One raster serves all thumbnails; each is copied to the sheet before the next request reuses
    // it.
    HostRaster thumb(layout.thumbWidth, layout.thumbHeight);
    if (thumb.handle() == nullptr) return fmt::format("no raster of {}x{}", layout.thumbWidth, layout.thumbHeight);
    for (std::size_t i = 0; i < layout.frames.size(); ++i) {
        const std::int64_t index = layout.frames[i];
        const PixelRect& at = layout.thumbs[i];
        if (const std::int32_t result = requestFrame(plugin, file, video, index, thumb); result != resNoError) {
            refused->push_back(fmt::format("{}: frame {}: selGetFrame refused: {}", path, index, resultText(result)));
            drawRefusal(sheet, at, fmt::format("refused: {}", resultText(result)));
        } else {
            blit(thumb, sheet, at);
        }
        // The rate is a fraction, rate / scale: at 30000/1001, frame 30 falls at 30 * 1001 / 30000
        // = 1.001 s. A zero rate gives time 0 instead of a division by zero.
        const double seconds = video.rate != 0 ? double(index) * video.scale / video.rate : 0.0;
        drawText(sheet, at.x, at.y + at.height + 3, fmt::format("#{} {}", index, clockTime(seconds)), 1, kText);
    }
    return "";
}

// Works in two passes: the whole audio is first reduced to a minimum and a maximum per column and
// channel, then the strips are drawn. Nothing is drawn until the reading has ended, so a refusal
// halfway leaves no partial waveform.
void drawWaveforms(const Plugin& plugin, const OpenFile& file, const std::string& path, const AudioFacts& audio,
                   const SheetLayout& layout, const PixelTarget& sheet, std::vector<std::string>* refused)
{
    if (layout.waves.empty()) return;
    // layoutSheet gives all strips the same width, so the first one speaks for them all.
    const int columns = layout.waves.front().width;
    const std::size_t channels = layout.waves.size();
    // Starting from opposite infinities lets the first sample replace both values, and leaves low
    // above high in a column that gets none.
    std::vector<std::vector<float>> low(channels, std::vector<float>(columns, std::numeric_limits<float>::infinity()));
    std::vector<std::vector<float>> high(channels, std::vector<float>(columns, -std::numeric_limits<float>::infinity()));
    AudioReader reader(plugin, file, audio, kAudioChunk);
    while (reader.next())
        for (std::uint32_t i = 0; i < reader.frames(); ++i) {
            const std::int64_t frame = reader.position() + i;
            // Maps the frame to its column in 64-bit arithmetic. With 144000 frames and 944
            // columns, frame 72000 lands in column 472 and frame 143999 in 943. The column stays
            // in range only while frame is below audio.length.
            const auto x = static_cast<std::size_t>(frame * columns / audio.length);
            for (std::size_t c = 0; c < channels; ++c) {
                const float v = reader.channel(static_cast<int>(c))[i];
                // A NaN sample compares false, so both calls keep the earlier value.
                low[c][x] = std::min(low[c][x], v);
                high[c][x] = std::max(high[c][x], v);
            }
        }
    // The loop ends both at the end of the audio and at a refusal; only the result tells them
    // apart.
    if (reader.result() != resNoError) {
        // Half a waveform would read as silence: the strips say what was refused instead.
        refused->push_back(
            fmt::format("{}: audio at frame {}: selImportAudio refused: {}", path, reader.position(), resultText(reader.result())));
        for (std::size_t c = 0; c < channels; ++c)
            drawRefusal(sheet, layout.waves[c],
                        fmt::format("CH {}: audio at frame {} refused: {}", c + 1, reader.position(), resultText(reader.result())));
        return;
    }

    for (std::size_t c = 0; c < channels; ++c) {
        const PixelRect& strip = layout.waves[c];
        fillRect(sheet, strip.x, strip.y, strip.width, strip.height, kWaveBackground);
        const int middle = strip.y + strip.height / 2;
        fillRect(sheet, strip.x, middle, strip.width, 1, kWaveAxis);
        // Maps -1..1 to rows around the axis. In a 64-pixel strip the reach is 31 rows each way,
        // so louder samples are clamped and stay inside the strip.
        const auto rowOf = [&](float v) {
            const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
            return middle - static_cast<int>(std::lround(clamped * (strip.height / 2 - 1)));
        };
        const Colour colour = kWaveColours[c % std::size(kWaveColours)];
        for (int x = 0; x < columns; ++x) {
            if (low[c][x] > high[c][x]) continue;  // no sample fell under this column
            const int top = rowOf(high[c][x]);
            // Rows grow downwards, so the maximum gives the top. The added 1 keeps a column with
            // equal minimum and maximum visible as one pixel.
            fillRect(sheet, strip.x + x, top, 1, rowOf(low[c][x]) - top + 1, colour);
        }
        drawText(sheet, strip.x + 4, strip.y + 4, fmt::format("CH {}", c + 1), 1, kText);
    }
}

}  // namespace

// Places everything from top to bottom, with y as the next free row: header, thumbnail grid, then
// wave strips. It only computes, so the size is known before a raster is made.
SheetLayout layoutSheet(const SheetOptions& options, const VideoFacts& video, std::int64_t frames, int channels)
{
    SheetLayout layout;
    layout.width = options.width;
    int y = kMargin + kHeaderHeight + kMargin;
    // Zero columns or rows make the count 0, which skips the grid and its divisions by
    // options.columns.
    const std::int64_t count = std::min<std::int64_t>(frames, std::int64_t{options.columns} * options.rows);
    if (count > 0 && video.width > 0 && video.height > 0) {
        // Margins stand on both sides of every column: (960 - 8 * 5) / 4 = 230 pixels. For a
        // 320x240 video the height is then 172.5, rounded to 173.
        layout.thumbWidth = std::max(1, (options.width - kMargin * (options.columns + 1)) / options.columns);
        layout.thumbHeight = std::max(1, static_cast<int>(std::lround(double(layout.thumbWidth) * video.height / video.width)));
        // With 75 frames and 12 places, k = 1 gives 74 / 11 = 6 and k = 11 gives 74. A single
        // thumbnail shows frame 0, which also avoids dividing by count - 1 = 0.
        for (std::int64_t k = 0; k < count; ++k) {
            // Evenly spaced from the first frame to the last.
            layout.frames.push_back(count > 1 ? k * (frames - 1) / (count - 1) : 0);
            const int column = static_cast<int>(k % options.columns);
            const int row = static_cast<int>(k / options.columns);
            layout.thumbs.push_back(PixelRect{kMargin + column * (layout.thumbWidth + kMargin),
                                              y + row * (layout.thumbHeight + kLabelHeight + kMargin), layout.thumbWidth,
                                              layout.thumbHeight});
        }
        // Rounds up, so five thumbnails in four columns take two rows.
        const int rows = static_cast<int>((count + options.columns - 1) / options.columns);
        y += rows * (layout.thumbHeight + kLabelHeight + kMargin);
    }
    for (int c = 0; c < channels; ++c) {
        layout.waves.push_back(PixelRect{kMargin, y, options.width - 2 * kMargin, kWaveHeight});
        y += kWaveHeight + kMargin;
    }
    // Each block has already added its margin below, so y is the full height.
    layout.height = y;
    return layout;
}

std::string clockTime(double seconds)
{
    // Rounding to whole milliseconds before splitting lets the carry reach every field: 59.9996 s
    // becomes "00:01:00.000", not a 60 in the seconds. Negative times show as zero.
    const auto millis = static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0) * 1000));
    return fmt::format("{:02}:{:02}:{:02}.{:03}", millis / 3600000, millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
}

std::string summaryLine(const std::string& path, const FileInfoRecord& info)
{
    std::string line = path + ":";
    if (info.hasVideo != 0) {
        const VideoFacts v = videoFacts(info);
        line += fmt::format(" video {}x{} {}/{} ({:.3f} fps) {} frames {:.3f} s", v.width, v.height, v.rate, v.scale, v.fps(),
                            v.frames(), v.seconds());
    }
    if (info.hasAudio != 0) {
        const AudioFacts a = audioFacts(info);
        // The comma appears only when a video part stands before it.
        line += fmt::format("{} audio {} ch {} Hz {} {} frames {:.3f} s", info.hasVideo != 0 ? "," : "", a.channels,
                            a.sampleRate, sampleTypeName(a.sampleType), a.length, a.seconds());
    }
    if (info.hasVideo == 0 && info.hasAudio == 0) line += " neither video nor audio";
    return line;
}

SheetOutcome writeSheet(const Plugin& plugin, const OpenFile& file, const std::string& path, const FileInfoRecord& info,
                        const SheetOptions& options, const std::string& pngPath)
{
    const VideoFacts video = videoFacts(info);
    const AudioFacts audio = audioFacts(info);
    const std::int64_t frames = info.hasVideo != 0 ? addressableFrames(video) : 0;
    // Audio of zero length gets no strips, so drawWaveforms returns before it would divide by
    // audio.length.
    const int channels = info.hasAudio != 0 && audio.length > 0 ? audio.channels : 0;
    const SheetLayout layout = layoutSheet(options, video, frames, channels);

    SheetOutcome outcome;
    HostRaster raster(layout.width, layout.height);
    if (raster.handle() == nullptr) {
        outcome.error = fmt::format("no raster of {}x{}", layout.width, layout.height);
        return outcome;
    }
    // Taken only after the null check, since targetOf follows the handle. Everything drawn through
    // sheet lands directly in raster, which writePng reads at the end.
    const PixelTarget sheet = targetOf(raster);
    fillRect(sheet, 0, 0, layout.width, layout.height, kBackground);
    const std::string header = summaryLine(std::filesystem::path(path).filename().string(), info);
    drawHeader(sheet, header, layout.width - 2 * kMargin);

    outcome.error = drawThumbnails(plugin, file, path, video, layout, sheet, &outcome.refused);
    // Without a thumbnail raster no PNG is written; refusals alone do not lead here.
    if (!outcome.error.empty()) return outcome;
    drawWaveforms(plugin, file, path, audio, layout, sheet, &outcome.refused);
    writePng(raster, pngPath, &outcome.error);
    return outcome;
}

}  // namespace halvorn::cli
