// The third-party libraries link and work on every build: libjpeg writes a decodable JPEG stream
// through a stdio destination, and zlib's gzip file functions round-trip data and reject garbage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}
#include <zlib.h>

namespace {

// The folder comes from TMPDIR, then TEMP on Windows, then /tmp. The name is appended unchanged,
// so runs sharing a folder also share the file.
std::string tempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
  if (!dir) dir = std::getenv("TEMP");
#endif
  return std::string(dir ? dir : "/tmp") + "/" + name;
}

TEST(Dependencies, JpegCompressesThroughStdioDestination) {
  const int w = 16, h = 8;
  std::vector<unsigned char> rgb(w * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);

  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error manager must be in place before jpeg_create_compress, which already reports its
  // failures through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults are chosen from in_color_space, so that field has to be set first.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline, which ends the loop; row 2, for example, starts
    // at byte 2 * 16 * 3 = 96.
    JSAMPROW row = &rgb[cinfo.next_scanline * w * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Finishing flushes the buffered output and writes the end marker, so the size is taken only
  // afterwards. The library leaves the stream open for the reads below.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);

  long size = std::ftell(out);
  ASSERT_GT(size, 4);
  std::rewind(out);
  unsigned char head[2] = {0, 0}, tail[2] = {0, 0};
  ASSERT_EQ(std::fread(head, 1, 2, out), 2u);
  std::fseek(out, size - 2, SEEK_SET);
  ASSERT_EQ(std::fread(tail, 1, 2, out), 2u);
  std::fclose(out);
  EXPECT_EQ(head[0], 0xFF);  // start of image
  EXPECT_EQ(head[1], 0xD8);
  EXPECT_EQ(tail[0], 0xFF);  // end of image
  EXPECT_EQ(tail[1], 0xD9);
}

TEST(Dependencies, GzipRoundTripAndCorruptInput) {
  const std::string path = tempPath("vantrel_deps_test.gz");
  std::string data(100000, '\0');
  // The period of 23 does not divide the 16384-byte read size: the second piece starts at 16384 %
  // 23 = 8, the letter 'i', so a dropped or repeated full piece would show in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);

  gzFile w = gzopen(path.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(gzwrite(w, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
  // Closing writes out the pending compressed data and the gzip trailer, so it must succeed before
  // the file is reopened.
  ASSERT_EQ(gzclose(w), Z_OK);

  gzFile r = gzopen(path.c_str(), "rb");
  ASSERT_NE(r, nullptr);
  std::string back;
  char piece[16384];
  int n;
  while ((n = gzread(r, piece, sizeof piece)) > 0) back.append(piece, n);
  // The loop stops on both end of file (0) and error (negative); this tells them apart.
  EXPECT_EQ(n, 0);
  gzclose(r);
  EXPECT_EQ(back, data);

  // A gzip header followed by garbage must report an error, not pass as data.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const unsigned char bad[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  std::fwrite(bad, 1, sizeof bad, f);
  std::fclose(f);
  r = gzopen(path.c_str(), "rb");
  ASSERT_NE(r, nullptr);
  // Opening does not check the contents, so the damage surfaces at the first read.
  EXPECT_LT(gzread(r, piece, sizeof piece), 0);
  gzclose(r);
  std::remove(path.c_str());
}

}  // namespace
