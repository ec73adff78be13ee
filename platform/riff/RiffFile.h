#pragma once
// Buffered RIFF chunk I/O on a POSIX file: create a file and write nested chunks whose size
// fields are filled in when a chunk is closed (ascended) or brought up to date while it is
// still being written; open a file and walk its chunks; read and seek with a buffer that
// the caller's copies come straight from (no byte-by-byte access).
//
// Not thread-safe: one owner at a time (WavFile guards its instance with its own lock).
// Every offset is a byte offset from the start of the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// A four-character code as it lies in the file ("RIFF" reads as the bytes R I F F).
constexpr uint32_t fourCc(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;         // as in the size field: the bytes after the 8-byte header
    uint32_t formType = 0;     // "RIFF" and "LIST" chunks: their form or list type; else 0
    int64_t headerOffset = 0;  // where the chunk's id lies
    int64_t dataOffset = 0;    // first byte after the header (after the form type for lists)
    // One past the chunk's last byte as its size field says, pad byte excluded.
    int64_t end() const { return headerOffset + 8 + int64_t(size); }
};

class RiffFile {
public:
    static constexpr size_t kBufferBytes = 64 * 1024;

    RiffFile();
    ~RiffFile();
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    // Creates a new file for writing at `path`, or, when that name is taken (by a file, a
    // link, a FIFO, anything), at the first free name of "<stem>-2<ext>", "<stem>-3<ext>",
    // ... (`ext` from the last dot of the file name): nothing that is there is opened,
    // truncated or followed. path() tells the name created. False, with error() set, when
    // no file can be created.
    bool create(const char* path);
    // Opens an existing regular file for reading; anything else (a FIFO, a device, a folder)
    // is refused without waiting for a writer, with error() EINVAL.
    bool openRead(const char* path);
    // The file's name as created or opened.
    const std::string& path() const { return path_; }
    // Writes what is buffered and closes the file; returns 0 or the first error (errno)
    // met since the file was opened. Harmless when no file is open.
    int close();
    bool isOpen() const { return fd_ >= 0; }
    // The first error (errno value) met since the file was opened; 0 when none.
    int error() const { return error_; }

    // --- Writing ---
    // Starts a chunk at the write position: its header with a size of 0 (and the form type
    // when `formType` is not 0, for "RIFF" and "LIST").
    bool createChunk(RiffChunk& chunk, uint32_t id, uint32_t formType = 0);
    // Appends bytes through the buffer. False on a write error (the bytes that reached the
    // file stay; onDiskEnd() tells how far).
    bool write(const void* bytes, size_t count);
    // Ends the chunk: a pad byte after odd-sized data, the size field filled in.
    bool ascend(RiffChunk& chunk);
    // Writes the buffer out and sets the chunk's size field to `size` without ending the
    // chunk, so that the file on disk is complete up to here. After a write error the
    // buffered bytes are dropped and only the size field is written.
    bool patchSize(RiffChunk& chunk, uint32_t size);
    bool flush();
    // Logical write position (buffered bytes included).
    int64_t writePosition() const { return diskEnd_ + int64_t(buffered_); }
    // Bytes that have reached the file.
    int64_t onDiskEnd() const { return diskEnd_; }

    // --- Reading ---
    int64_t fileSize() const { return fileSize_; }
    // Reads the chunk header at `offset` (and the form type of "RIFF" and "LIST").
    // False when the header does not fit into the file.
    bool readChunkAt(int64_t offset, RiffChunk& chunk);
    // The chunk that follows `chunk` (its pad byte skipped), within `limit`.
    bool nextChunk(const RiffChunk& chunk, int64_t limit, RiffChunk& next);
    // Searches the chunks from `offset` up to `limit` for `id`.
    bool findChunk(int64_t offset, int64_t limit, uint32_t id, RiffChunk& found);
    // Moves the read position.
    void seek(int64_t offset);
    int64_t readPosition() const { return readPos_; }
    // Copies up to `count` bytes from the read position; returns the bytes copied (fewer at
    // the end of the file or on an error).
    size_t read(void* buffer, size_t count);

private:
    bool writeOut(const uint8_t* bytes, size_t count);
    bool patch32(int64_t offset, uint32_t value);
    void fail(int error);

    int fd_ = -1;
    std::string path_;
    bool writing_ = false;
    int error_ = 0;
    std::vector<uint8_t> buffer_;
    // Writing: bytes waiting in the buffer, and the end of what reached the file.
    size_t buffered_ = 0;
    int64_t diskEnd_ = 0;
    // Reading: the buffer holds the file's bytes [bufferStart_, bufferStart_ + bufferFill_).
    int64_t fileSize_ = 0;
    int64_t readPos_ = 0;
    int64_t bufferStart_ = 0;
    size_t bufferFill_ = 0;
};

} // namespace kv
