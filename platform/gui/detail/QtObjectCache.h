#pragma once
// The Qt objects behind the pens, brushes, fonts and texts that canvases draw with, kept
// per surface so that drawing a frame again builds none of them: building a QPen, QBrush
// or QFont allocates, and so does laying out a text, while the live displays draw a frame
// for every captured buffer. An object is built the first time its value is drawn with
// and kept among the most recently built ones. Each drawing thread has its own set: Qt
// resolves fonts in a font cache of the thread, and a glyph run drawn on another thread
// would share that thread's font engine. Only platform/gui sources include this header;
// the surface lock guards it.

#include "platform/gui/GdiObjects.h"

#include <QBrush>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPen>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace kv::detail {

inline bool same(const Pen& a, const Pen& b) {
    return a.color == b.color && a.width == b.width && a.null == b.null;
}
inline bool same(const Brush& a, const Brush& b) { return a.color == b.color && a.hollow == b.hollow; }
inline bool same(const Font& a, const Font& b) {
    return a.height == b.height && a.weight == b.weight && a.italic == b.italic && a.face == b.face;
}
inline const Pen& keyOf(const Pen& pen) { return pen; }
inline const Brush& keyOf(const Brush& brush) { return brush; }
inline const Font& keyOf(const Font& font) { return font; }

// A text in a font, looked up without copying either.
struct TextKey {
    Font font;
    std::string text;
};
struct TextInFont {
    const Font& font;
    std::string_view text;
};
inline bool same(const TextKey& a, const TextInFont& b) { return a.text == b.text && same(a.font, b.font); }
inline TextKey keyOf(const TextInFont& t) { return {t.font, std::string(t.text)}; }

struct QtFont {
    QFont font;
    int ascent = 0;
    int height = 0;
};

// A text laid out: its glyphs relative to the top-left corner of its cell, and its width.
struct QtText {
    QList<QGlyphRun> glyphs;
    double baseline = 0;  // where the glyph runs put the baseline
    int width = 0;
};

// The last `N` objects built, by value; the oldest gives way to a new one. `build` makes
// the object of a value looked up for the first time.
template <class Key, class Object, std::size_t N>
class RecentObjects {
public:
    template <class Value, class Build>
    const Object& get(const Value& value, Build build) {
        for (std::size_t i = 0; i < used_; ++i)
            if (same(entries_[i].key, value)) return entries_[i].object;
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % N;
        if (used_ < N) ++used_;
        e.key = keyOf(value);
        e.object = build(value);
        return e.object;
    }

private:
    struct Entry {
        Key key{};
        Object object{};
    };
    std::array<Entry, N> entries_{};
    std::size_t used_ = 0;
    std::size_t next_ = 0;
};

// The objects of one thread. A panel selects a dozen pens and brushes, a few fonts and a
// few dozen fixed texts; a frame of the live displays uses fewer than half of them.
struct QtObjects {
    RecentObjects<Pen, QPen, 16> pens;
    RecentObjects<Brush, QBrush, 16> brushes;
    RecentObjects<Font, QtFont, 8> fonts;
    RecentObjects<TextKey, QtText, 48> texts;
};

// The sets of the threads that draw on a surface (the GUI thread and the audio input
// thread; a restarted capture thread takes the set used longest ago).
class ThreadObjects {
public:
    QtObjects& forThisThread() {
        const std::thread::id self = std::this_thread::get_id();
        Slot* oldest = &slots_[0];
        for (Slot& s : slots_) {
            if (s.objects && s.thread == self) {
                s.lastUse = ++uses_;
                return *s.objects;
            }
            if (s.lastUse < oldest->lastUse) oldest = &s;
        }
        oldest->thread = self;
        oldest->objects = std::make_unique<QtObjects>();
        oldest->lastUse = ++uses_;
        return *oldest->objects;
    }

private:
    struct Slot {
        std::thread::id thread;
        std::unique_ptr<QtObjects> objects;
        uint64_t lastUse = 0;
    };
    std::array<Slot, 4> slots_;
    uint64_t uses_ = 0;
};

} // namespace kv::detail
