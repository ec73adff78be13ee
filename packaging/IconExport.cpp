// Build-time tool: draws the program's own icon resource as the desktop's icon files.
//   kv_icon_export <icon name> <output folder> <size>...
// writes <output folder>/<size>/kalvendor.png for every size (square, 8-bit RGBA) and
// <output folder>/kalvendor.svg, the same picture as scalable pixel squares.

#include "resources/Icons.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Premultiplied so that colours can be averaged directly: a clear pixel adds nothing to the sum
// and cannot darken or tint an edge.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
};

// The icon as premultiplied colours, row by row; characters outside the palette are clear.
std::vector<Rgba> pixelsOf(const kv::IconTemplate& icon) {
    std::vector<Rgba> pixels(static_cast<size_t>(icon.width) * icon.height);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x)
            for (const kv::IconColor& entry : icon.palette)
                if (entry.key == icon.rows[y][x])
                    pixels[static_cast<size_t>(y) * icon.width + x] = {entry.color.red / 255.0, entry.color.green / 255.0,
                                                                       entry.color.blue / 255.0, 1.0};
    return pixels;
}

// Area-average resampling: every target pixel is the mean of the source area it covers, so
// whole multiples keep the pixels sharp and smaller sizes keep the colours' balance.
std::vector<Rgba> resample(const std::vector<Rgba>& source, int width, int height, int size) {
    std::vector<Rgba> target(static_cast<size_t>(size) * size);
    // Source pixels per target pixel on each axis, worked out separately, so an icon that is not
    // square is stretched to fill the square.
    const double sx = static_cast<double>(width) / size, sy = static_cast<double>(height) / size;
    for (int ty = 0; ty < size; ++ty) {
        for (int tx = 0; tx < size; ++tx) {
            const double x0 = tx * sx, x1 = x0 + sx, y0 = ty * sy, y1 = y0 + sy;
            Rgba sum;
            // Starts at the source row that holds y0. The bound by height keeps a rounding error
            // in y1 from reaching a row past the end.
            for (int y = static_cast<int>(y0); y < std::min<double>(y1, height); ++y) {
                // Height of the overlap between this source row and the target pixel. From 32 to
                // 24 pixels, target row 1 covers 1.33 to 2.67, so source rows 1 and 2 each weigh
                // 0.67.
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (int x = static_cast<int>(x0); x < std::min<double>(x1, width); ++x) {
                    const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    const Rgba& p = source[static_cast<size_t>(y) * width + x];
                    sum.r += w * p.r, sum.g += w * p.g, sum.b += w * p.b, sum.a += w * p.a;
                }
            }
            // The weights add up to this area, so dividing by it turns the sums into means.
            const double area = sx * sy;
            target[static_cast<size_t>(ty) * size + tx] = {sum.r / area, sum.g / area, sum.b / area, sum.a / area};
        }
    }
    return target;
}

// PNG stores its integers high byte first: 300 becomes 00 00 01 2C.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Appends length, type, data and CRC in the order PNG requires. The length counts the data alone,
// while the CRC covers type and data, which is why those two are joined in body first. The fifth
// character of type is the string's terminator and is not written.
void putChunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit RGBA PNG; empty when compression fails.
std::vector<uint8_t> encodePng(const std::vector<Rgba>& pixels, int size) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        // Every row needs its own filter byte, so raw holds size x (4 x size + 1) bytes, 1040 for
        // size 16.
        raw.push_back(0);  // filter: none
        for (int x = 0; x < size; ++x) {
            const Rgba& p = pixels[static_cast<size_t>(y) * size + x];
            auto channel = [&](double premultiplied) {
                // PNG wants colours that are not premultiplied, so alpha is divided out: red 0.5
                // at alpha 0.5 becomes 255. Clear pixels are written as 0 to avoid dividing by
                // zero.
                const double value = p.a > 0 ? premultiplied / p.a : 0.0;
                // Adding 0.5 rounds to nearest, and the clamp catches 255.5 and sums slightly
                // above 1.
                return static_cast<uint8_t>(std::clamp(value * 255.0 + 0.5, 0.0, 255.0));
            };
            raw.push_back(channel(p.r));
            raw.push_back(channel(p.g));
            raw.push_back(channel(p.b));
            raw.push_back(static_cast<uint8_t>(std::clamp(p.a * 255.0 + 0.5, 0.0, 255.0)));
        }
    }
    // compressBound gives the worst-case length; compress2 replaces it with the length really
    // used, to which packed is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(size));
    putBigEndian(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits per channel, RGBA, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

std::string svgOf(const kv::IconTemplate& icon) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(icon.width) + "\" height=\"" + std::to_string(icon.height) + "\" viewBox=\"0 0 " +
                      std::to_string(icon.width) + " " + std::to_string(icon.height) +
                      "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < icon.height; ++y) {
        // One rectangle per run of equal characters in a row.
        for (int x = 0; x < icon.width;) {
            int end = x + 1;
            while (end < icon.width && icon.rows[y][end] == icon.rows[y][x]) ++end;
            // A character without a palette entry gets no rectangle and stays clear, as in
            // pixelsOf. If a key occurs twice, the later rectangle covers the earlier one, which
            // matches the later entry winning there.
            for (const kv::IconColor& entry : icon.palette) {
                if (entry.key != icon.rows[y][x]) continue;
                // Holds '#', six hex digits and the terminator, which is enough as long as each
                // channel is at most 255.
                char fill[8];
                std::snprintf(fill, sizeof fill, "#%02x%02x%02x", entry.color.red, entry.color.green, entry.color.blue);
                svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                       std::to_string(end - x) + "\" height=\"1\" fill=\"" + fill + "\"/>\n";
            }
            x = end;
        }
    }
    return svg + "</svg>\n";
}

bool writeFile(const std::filesystem::path& path, const void* data, size_t size) {
    // An ofstream does not create folders, so the one for each size is made first; one that
    // already exists is no error.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

} // namespace

// Converts the icon to pixels once, then resamples that same original for each size, so no size
// inherits another's blur. Exit code 2 means bad arguments, 1 an unknown icon or failed output.
// Sizes are handled in order, so files written before a bad size remain.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <icon name> <output folder> <size>...\n", argv[0]);
        return 2;
    }
    const kv::IconTemplate* icon = kv::findIconResource(argv[1]);
    if (!icon) {
        std::fprintf(stderr, "%s: no icon resource '%s'\n", argv[0], argv[1]);
        return 1;
    }
    const std::filesystem::path folder = argv[2];
    const std::vector<Rgba> pixels = pixelsOf(*icon);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi gives 0 for text that does not start with a number, so such an argument is refused
        // here too.
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "%s: bad size '%s'\n", argv[0], argv[i]);
            return 2;
        }
        const std::vector<uint8_t> png = encodePng(resample(pixels, icon->width, icon->height, size), size);
        if (png.empty() || !writeFile(folder / std::to_string(size) / "kalvendor.png", png.data(), png.size())) return 1;
    }
    // The SVG is drawn from the character rows instead of the resampled pixels, so it does not
    // depend on the sizes asked for.
    const std::string svg = svgOf(*icon);
    return writeFile(folder / "kalvendor.svg", svg.data(), svg.size()) ? 0 : 1;
}
