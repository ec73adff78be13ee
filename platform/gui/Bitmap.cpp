/*
 * Copies a window's surface into a plain pixel array and saves such an array as a PNG, one pixel
 * at a time.
 */
#include "platform/gui/Bitmap.h"

#include "platform/gui/Window.h"
#include "platform/gui/detail/WindowImpl.h"

namespace kv {

Bitmap copySurface(Window& window) {
    Bitmap bitmap;
    auto surface = detail::implOf(window)->surface;
    if (!surface) return bitmap;
    // Held until the copy is done, since `image` refers to the surface's own picture.
    std::lock_guard lock(surface->lock);
    const QImage& image = surface->image;
    bitmap.width = image.width();
    bitmap.height = image.height();
    bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
    // The mask drops the alpha byte: 0xFF204060 is stored as 0x204060.
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x] = image.pixel(x, y) & 0xFFFFFF;
    return bitmap;
}

bool writePng(const Bitmap& bitmap, const std::string& path) {
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            image.setPixel(x, y, 0xFF000000u | bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x]);
    // A bitmap of size 0 makes a null image, for which save returns false.
    return image.save(QString::fromStdString(path), "PNG");
}

} // namespace kv
