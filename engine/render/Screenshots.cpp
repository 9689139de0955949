// Screenshot writers (TGA, JPEG through libjpeg) and the renderer's screenshot members.
#include "engine/render/Screenshots.h"

#include "engine/render/GlBinding.h"
#include "engine/render/SceneRenderer.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <filesystem>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "persistence/BinaryFile.h"
#include "platform/seams/MessageBoxes.h"

#ifdef _WIN32
// Only for GetActiveWindow. Without the RPC headers windows.h does not define the `boolean` that
// jpeglib.h defines differently.
#include <windows.h>
#endif

namespace {

constexpr std::size_t kTgaHeaderBytes = 18;
constexpr std::size_t kTgaFooterBytes = 26;

void* activeWindow() {
#ifdef _WIN32
    return GetActiveWindow();
#else
    return nullptr;
#endif
}

// Removes what a failed writer left behind, but only an ordinary file: a device or anything else
// the path may name stays.
void removeFailedFile(const char* path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::u8path(path), ec))
        std::filesystem::remove(std::filesystem::u8path(path), ec);
}

void putLe16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

// --- JPEG -------------------------------------------------------------------------------------

// libjpeg's error manager with the writer's recovery point behind it; libjpeg hands the routines a
// pointer to `pub`, the first member.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

// Library messages (warnings; traces at a raised trace level) as a "JPEG Error" box.
void jpegOutputMessage(j_common_ptr cinfo) {
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    messageBoxes().show(activeWindow(), buffer, "JPEG Error", MessageBoxes::kOk);
}

enum class JpegResult { ok, openFailed, libraryFailed, closeFailed };

// The compression proper. Between the setjmp below and a longjmp out of jpegErrorExit only plain C
// data lives (no object with a destructor here, none in the library's frames), and what is changed
// after the setjmp and read after a jump is volatile or in memory whose address the library holds.
JpegResult compressJpeg(const char* path, const unsigned char* pixels, int width, int height, int quality) {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::FILE* volatile file = nullptr;

    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = SceneRenderer::jpegErrorExit;
    err.pub.output_message = jpegOutputMessage;
    if (setjmp(err.recovery)) {
        jpeg_destroy_compress(&cinfo);
        if (file) std::fclose(file);
        return JpegResult::libraryFailed;
    }

    jpeg_create_compress(&cinfo);  // the header's own library version and structure size
    file = std::fopen(path, "wb");
    if (!file) {
        jpeg_destroy_compress(&cinfo);
        return JpegResult::openFailed;
    }
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // The buffer holds the bottom row first; the file wants the top row first.
        const std::size_t row = static_cast<std::size_t>(height) - 1 - cinfo.next_scanline;
        JSAMPROW line = const_cast<JSAMPROW>(pixels + row * rowBytes);
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::FILE* done = file;
    file = nullptr;
    const int closed = std::fclose(done);
    jpeg_destroy_compress(&cinfo);
    return closed == 0 ? JpegResult::ok : JpegResult::closeFailed;
}

}  // namespace

KitString snapshotPath(const KitString& folder, int counter) {
    char name[32];
    std::snprintf(name, sizeof name, "scrn%04i", counter);
    KitString path(folder);
    path.append(name);
    return path;
}

int SceneRenderer::writeTga(const KitString& path, const unsigned char* pixels, int width, int height) {
    if (!pixels || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return 0;

    bool written = false;
    {
        BinaryFile file(path.c_str(), "wb");
        if (!file.isValid()) return 0;

        unsigned char header[kTgaHeaderBytes] = {};
        header[2] = 2;  // uncompressed true-colour
        putLe16(header + 12, static_cast<unsigned>(width));
        putLe16(header + 14, static_cast<unsigned>(height));
        header[16] = 24;
        written = file.writeChars(reinterpret_cast<const char*>(header), sizeof header);

        // Rows in buffer order (bottom row first), each pixel as blue, green, red.
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
        std::vector<char> row(rowBytes);
        for (int y = 0; written && y < height; ++y) {
            const unsigned char* src = pixels + static_cast<std::size_t>(y) * rowBytes;
            for (std::size_t i = 0; i < rowBytes; i += 3) {
                row[i] = static_cast<char>(src[i + 2]);
                row[i + 1] = static_cast<char>(src[i + 1]);
                row[i + 2] = static_cast<char>(src[i]);
            }
            written = file.writeChars(row.data(), rowBytes);
        }

        // TGA 2.0 footer: no extension area, no developer directory, the signature.
        static const char footer[kTgaFooterBytes] = {0,   0,   0,   0,   0,   0,   0,   0,   'T', 'R', 'U', 'E', 'V',
                                                     'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
        if (written) written = file.writeChars(footer, sizeof footer);
        if (written) written = file.flush() && !file.hasError();
    }
    if (!written) {
        removeFailedFile(path.c_str());
        return 0;
    }
    return 1;
}

void SceneRenderer::jpegErrorExit(jpeg_common_struct* cinfo) {
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    messageBoxes().show(nullptr, buffer, "JPEG Fatal Error", MessageBoxes::kIconError);
    // Never back into the library: to the recovery point of the writer that installed this exit.
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(manager->recovery, 1);
}

int SceneRenderer::writeJpegFile(const KitString& path, const unsigned char* pixels, int width, int height,
                                 int quality) {
    if (!pixels || width < 1 || height < 1) return 0;
    switch (compressJpeg(path.c_str(), pixels, width, height, quality)) {
    case JpegResult::ok:
        return 1;
    case JpegResult::openFailed: {
        const KitString text = KitString::format("JpegFile :\nCan't open %s\n", path.c_str());
        messageBoxes().show(nullptr, text.c_str(), "JPEG Error", MessageBoxes::kOk);
        return 0;
    }
    case JpegResult::closeFailed: {
        removeFailedFile(path.c_str());
        const KitString text = KitString::format("JpegFile :\nCan't write %s\n", path.c_str());
        messageBoxes().show(nullptr, text.c_str(), "JPEG Error", MessageBoxes::kOk);
        return 0;
    }
    case JpegResult::libraryFailed:
        // The library's message has been shown by the error exit.
        removeFailedFile(path.c_str());
        return 0;
    }
    return 0;
}

int SceneRenderer::writeSnapshotImage(const KitString& name, const unsigned char* pixels, int width, int height,
                                      int format) {
    KitString path(name);
    if (format == 1) {
        path.append(".tga");
        return writeTga(path, pixels, width, height);
    }
    path.append(".jpg");
    return writeJpegFile(path, pixels, width, height, 100);
}

// ---- the renderer's screenshot members ----------------------------------------------------------

namespace {

// The size of the snapshot buffer as allocated. The renderer is one per process; the buffer is
// known by its address, so a buffer this file did not allocate is never taken for a larger one.
const unsigned char* gHeldBuffer = nullptr;
std::size_t gHeldBytes = 0;

std::size_t viewBytes(int width, int height) {
    if (width < 1 || height < 1) return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

}  // namespace

void SceneRenderer::beginSnapshots(const KitString& folder, int format) {
    // A screenshot asked for while a series runs ends the series first, as its second key press
    // would, so the clock goes back to its running form before it is stopped again.
    if (snapshotBuffer) {
        endSnapshots();
        toggleClock();
    }
    const std::size_t bytes = viewBytes(width, height);
    if (bytes > 0) {
        snapshotBuffer = new (std::nothrow) unsigned char[bytes];
        gHeldBuffer = snapshotBuffer;
        gHeldBytes = snapshotBuffer ? bytes : 0;
    }
    snapshotFolder = folder;
    snapshotCounter = 0;
    snapshotFormat = format;
}

void SceneRenderer::endSnapshots() {
    if (snapshotBuffer == gHeldBuffer) {
        gHeldBuffer = nullptr;
        gHeldBytes = 0;
    }
    delete[] snapshotBuffer;
    snapshotBuffer = nullptr;
    snapshotCounter = 0;
}

void SceneRenderer::writeSnapshot() {
    const std::size_t bytes = viewBytes(width, height);
    if (bytes == 0 || !snapshotBuffer) return;
    // The view may have grown since the buffer was made (a resized game window): never read more
    // than the buffer holds.
    if (snapshotBuffer != gHeldBuffer || gHeldBytes < bytes) {
        unsigned char* larger = new (std::nothrow) unsigned char[bytes];
        if (!larger) return;
        delete[] snapshotBuffer;
        snapshotBuffer = larger;
        gHeldBuffer = larger;
        gHeldBytes = bytes;
    }
    if (glTable.glPixelStorei) glTable.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (glTable.glReadPixels)
        glTable.glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, snapshotBuffer);
    else
        std::memset(snapshotBuffer, 0, bytes);

    const KitString name = snapshotPath(snapshotFolder, snapshotCounter);
    ++snapshotCounter;
    writeSnapshotImage(name, snapshotBuffer, width, height, snapshotFormat);
}
