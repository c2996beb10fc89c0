/*
 * Packs small folder trees built on disk and checks that the resulting table gives every file back
 * through find_entry, the lookup the host uses. Most tests follow one path: TempDir writes the
 * inputs, pack_roots turns them into a PackedTable, TableView exposes it as a table, and
 * decompress unpacks an entry for comparison with the source bytes. Others call the MIME mapping,
 * the ignore list and the perfect hash builder directly, or check refusals, reproducible output
 * and reuse of cached streams. Each test creates its own folders and data, so none depends on
 * another having run.
 */
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "brotli_compressor.h"
#include "compression_cache.h"
#include "mavoli/asset_table_format.h"
#include "mime_types.h"
#include "packed_table.h"
#include "perfect_hash_builder.h"
#include "source_files.h"
#include "table_writer.h"

namespace fs = std::filesystem;
using mavoli::assets::find_entry;
using namespace mavoli::packer;
using mavoli::Expected;

namespace {

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place with a unique suffix, so the pattern has to
    // be a writable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "mavoli-packer-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing, which in a
    // destructor would end the whole test run.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

  // Creates missing parent folders, so a name like "deep/a/b/c/settings.json" works in one call.
  // Binary mode and the explicit length keep zero bytes and newlines exactly as given. Writing the
  // same name again replaces the old contents.
  fs::path write(const std::string& relative, const std::string& bytes) const {
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  fs::path path_;
};

// Gives data that brotli cannot shrink. The standard fixes the output sequence of mt19937 for a
// given seed, so a test sees the same bytes on each run.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// Gives highly compressible text of exactly the requested size. The number in each line wraps
// after 976, so the text repeats, and resize cuts the last line wherever the limit falls. A
// shorter result is always a prefix of a longer one.
std::string repetitive_text(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) s += "export const line" + std::to_string(i % 977) + " = 'value';\n";
  s.resize(size);
  return s;
}

// Returns nullopt when the stream is invalid or its length differs from original_size. The size
// variable goes in as the buffer capacity and comes back as the number of bytes written, so a
// stream that is too long fails in the decoder and one that is too short fails the comparison.
std::optional<std::string> decompress(const mavoli::assets::Table& table, const mavoli::assets::Entry& e) {
  std::string out(e.original_size, '\0');
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(e.compressed_size, table.data + e.data_offset, &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != e.original_size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

TEST(MimeTypes, FollowTheFileExtension) {
  // The less obvious rows pin down the rules: only the last extension counts (x.js.map is JSON),
  // case does not matter (photo.JPG), and a dot in a folder name is no extension (/dir.js/file).
  // The association file under .well-known has no extension at all, yet must be JSON.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/_app/immutable/entry/start.Bx1.js", "text/javascript"},
      {"/pdfjs/build/pdf.worker.mjs", "text/javascript"},
      {"/_app/immutable/assets/app.css", "text/css"},
      {"/_app/version.json", "application/json"},
      {"/animations/rocket.json", "application/json"},
      {"/_app/x.js.map", "application/json"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/favicon.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/logo/mavoli-256.png", "image/png"},
      {"/a/photo.JPG", "image/jpeg"},
      {"/a/photo.jpeg", "image/jpeg"},
      {"/a/anim.gif", "image/gif"},
      {"/a/pic.webp", "image/webp"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/fonts/inter.woff", "font/woff"},
      {"/fonts/a.ttf", "font/ttf"},
      {"/fonts/a.otf", "font/otf"},
      {"/pdfjs/standard_fonts/FoxitDingbats.pfb", "application/x-font-type1"},
      {"/pdfjs/cmaps/UniJIS-UCS2-H.bcmap", "application/octet-stream"},
      {"/pdfjs/web/locale/en-US/viewer.ftl", "text/plain"},
      {"/pdfjs/wasm/openjpeg.wasm", "application/wasm"},
      {"/templates/budget-bulk-upload-template.csv", "text/csv"},
      {"/notes.txt", "text/plain"},
      {"/feed.xml", "application/xml"},
      {"/doc.pdf", "application/pdf"},
      {"/video/intro.mp4", "video/mp4"},
      {"/animations/finish.lottie", "application/zip"},
      {"/.well-known/apple-app-site-association", "application/json"},
      {"/.well-known/assetlinks.json", "application/json"},
      // Unknown or missing extensions are served as opaque bytes.
      {"/LICENSE", "application/octet-stream"},
      {"/archive.xyz", "application/octet-stream"},
      {"/.htaccess", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

TEST(SourceFiles, IgnoresOnlyEditorAndDesktopLeftovers) {
  for (const char* name : {".DS_Store", "Thumbs.db", "desktop.ini", "index.html~", ".#index.html",
                           ".index.html.swp", ".x.swo"}) {
    EXPECT_TRUE(is_ignored_file_name(name)) << name;
  }
  // Near misses of the ignored patterns. A leading dot alone does not hide a file, and "a.swp" is
  // kept because the ignored swap names also start with a dot.
  for (const char* name : {"index.html", ".well-known", "assetlinks.json", "apple-app-site-association",
                           ".hidden-but-served", "swp", "a.swp"}) {
    EXPECT_FALSE(is_ignored_file_name(name)) << name;
  }
}

TEST(PackRoots, EveryFileRoundTripsAndKeepsItsType) {
  TempDir root;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"index.html", "<!doctype html><title>Mavoli</title>"},
      {"empty.txt", ""},
      {"_app/immutable/chunk.js", repetitive_text(200'000)},
      {"_app/data.bin", random_bytes(300'000, 7)},
      {"deep/a/b/c/settings.json", "{\"siteKey\":\"x\"}"},
      {"with space/ünïcodé.txt", "named with UTF-8"},
      {"percent%20.txt", "a literal percent sign in the name"},
      {".well-known/assetlinks.json", "[]"},
      // Above the densest-quality limit, so the faster quality is used; must still round-trip.
      {"big/viewer.mjs", repetitive_text(kDensestQualityLimit + 12'345)},
  };
  for (const auto& [name, bytes] : files) root.write(name, bytes);
  root.write(".DS_Store", "junk");

  Expected<PackedTable> packed = pack_roots({root.path()});
  ASSERT_TRUE(packed) << packed.error();
  TableView view(packed.value());
  const auto& table = view.table();

  // Equality also proves that .DS_Store was left out, since it was written to the root but is not
  // in the list.
  EXPECT_EQ(table.entry_count, files.size());
  EXPECT_EQ(find_entry(table, "/.DS_Store"), nullptr);
  for (const auto& [name, bytes] : files) {
    const std::string path = "/" + name;
    const mavoli::assets::Entry* e = find_entry(table, path);
    // Must be an ASSERT, because the following checks dereference the entry.
    ASSERT_NE(e, nullptr) << path;
    EXPECT_EQ(e->path, path);
    EXPECT_EQ(e->mime, mime_type_for(path));
    // Compares an optional with a string, so a failed decompression counts as a mismatch. For
    // empty.txt the expected result is an empty string, not nullopt.
    EXPECT_EQ(decompress(table, *e), bytes) << path;
  }
  // Compression did its job on the compressible files.
  EXPECT_LT(packed.value().blob.size(), packed.value().original_bytes / 3);
}

TEST(PerfectHash, GivesEveryKeyItsOwnSlotAndRejectsStrangers) {
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("/_app/immutable/chunks/" + std::to_string(i * 7919) + ".js");
  keys.push_back("/");
  keys.push_back("/a");

  Expected<PerfectHash> hash = build_perfect_hash(keys);
  ASSERT_TRUE(hash) << hash.error();

  std::vector<std::uint32_t> slots = hash.value().slot_of_key;
  std::sort(slots.begin(), slots.end());
  // After sorting, n distinct slots in the range 0 to n-1 must read 0, 1, 2 and so on. A shared
  // slot shows up at once: 0, 1, 1, 3 fails at index 2.
  for (std::uint32_t i = 0; i < slots.size(); ++i) ASSERT_EQ(slots[i], i) << "slots are not a permutation";

  // Search through the host's lookup over a table holding just the paths.
  std::vector<mavoli::assets::Entry> entries(keys.size());
  // Indexing by slot is in bounds only because the permutation check above stops the test on
  // failure.
  for (std::size_t k = 0; k < keys.size(); ++k) entries[hash.value().slot_of_key[k]].path = keys[k];
  mavoli::assets::Table table;
  // The table only points into entries and hash, so both must stay alive and unresized while
  // lookups run.
  table.entries = entries.data();
  table.entry_count = static_cast<std::uint32_t>(entries.size());
  table.displacements = hash.value().displacements.data();
  table.bucket_count = static_cast<std::uint32_t>(hash.value().displacements.size());
  table.seed = hash.value().seed;

  for (const std::string& key : keys) {
    const auto* e = find_entry(table, key);
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(e->path, key);
  }
  // Near misses of real keys: 0.js and 7919.js exist (i = 0 and 1), but not cut short, with a
  // trailing space or in another case. A hash can map such a string to an occupied slot, so the
  // lookup has to compare the path as well.
  for (const std::string& stranger :
       {std::string(""), std::string("//"), std::string("/A"), std::string("/_app/immutable/chunks/0.j"),
        std::string("/_app/immutable/chunks/0.js "), std::string("/_app/immutable/chunks/7919.JS"),
        std::string("/a/")}) {
    EXPECT_EQ(find_entry(table, stranger), nullptr) << stranger;
  }

  // Same keys, same hash: packing is reproducible.
  Expected<PerfectHash> again = build_perfect_hash(keys);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value().seed, hash.value().seed);
  EXPECT_EQ(again.value().slot_of_key, hash.value().slot_of_key);

  // "/a" is already in the list. Two equal keys hash alike under any seed, so the builder must
  // report failure instead of searching for one.
  keys.push_back("/a");
  EXPECT_FALSE(build_perfect_hash(keys));
}

TEST(PackRoots, DuplicatePathsAcrossRootsMustBeIdentical) {
  TempDir first, second;
  first.write("index.html", "shell");
  first.write("logo/a.svg", "<svg/>");
  second.write("logo/a.svg", "<svg/>");  // identical: accepted once
  second.write("templates/t.csv", "a,b\n");

  Expected<PackedTable> packed = pack_roots({first.path(), second.path()});
  ASSERT_TRUE(packed) << packed.error();
  TableView view(packed.value());
  // Four files were written, but logo/a.svg is shared, which leaves index.html, logo/a.svg and
  // templates/t.csv.
  EXPECT_EQ(view.table().entry_count, 3u);
  EXPECT_NE(find_entry(view.table(), "/templates/t.csv"), nullptr);

  // The first root already has index.html with other contents, so the same path now stands for two
  // different files.
  second.write("index.html", "a different shell");
  Expected<PackedTable> clash = pack_roots({first.path(), second.path()});
  ASSERT_FALSE(clash);
  EXPECT_NE(clash.error().find("/index.html"), std::string::npos) << clash.error();
  EXPECT_NE(clash.error().find(second.path().string()), std::string::npos) << clash.error();
}

TEST(PackRoots, RefusesInputItCannotServe) {
  {
    TempDir root;
    EXPECT_FALSE(pack_roots({root.path() / "missing"}));
    // Has to run before file.txt is written, while the root exists but is still empty.
    EXPECT_FALSE(pack_roots({root.path()})) << "an empty table is a build mistake";
    root.write("file.txt", "x");
    EXPECT_FALSE(pack_roots({root.path() / "file.txt"})) << "a root must be a folder";
  }
  {
    TempDir root;
    root.write("ok.txt", "x");
    // A backslash is an ordinary file name character on POSIX systems, so this creates one file in
    // the root, not a folder. The valid ok.txt beside it rules out emptiness as the reason for the
    // refusal.
    root.write("back\\slash.txt", "x");
    Expected<PackedTable> packed = pack_roots({root.path()});
    ASSERT_FALSE(packed);
    EXPECT_NE(packed.error().find("back\\slash.txt"), std::string::npos) << packed.error();
  }
  {
    TempDir root;
    root.write("ok.txt", "x");
    fs::create_symlink(root.path() / "gone.txt", root.path() / "dangling.txt");
    EXPECT_FALSE(pack_roots({root.path()})) << "a broken link would silently lose a file";
  }
  {
    TempDir root, elsewhere;
    root.write("ok.txt", "x");
    elsewhere.write("inner.txt", "y");
    fs::create_directory_symlink(elsewhere.path(), root.path() / "linked");
    EXPECT_FALSE(pack_roots({root.path()})) << "a linked folder would silently lose its files";
  }
}

TEST(TableWriter, OutputDependsOnlyOnContents) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"index.html", "shell"}, {"b/z.js", "let z;"}, {"a/y.css", "a{}"}, {"a/x.json", "{}"}, {"c.txt", "c"}};
  TempDir first, second, out;
  for (const auto& [name, bytes] : files) first.write(name, bytes);
  // Creates the same files in reverse, so that a dependence on directory listing order has a
  // chance to show.
  for (auto it = files.rbegin(); it != files.rend(); ++it) second.write(it->first, it->second);

  const TableOutput output{out.path() / "table.cpp", out.path() / "table.bin", "fixture_table"};
  // Both calls use the same output paths and table name, so any difference in the result must come
  // from the packing itself.
  auto render = [&](const fs::path& root) {
    Expected<PackedTable> packed = pack_roots({root});
    EXPECT_TRUE(packed);
    Expected<std::string> source = render_table_source(packed.value(), output);
    EXPECT_TRUE(source);
    return std::make_pair(source.value(), packed.value().blob);
  };
  EXPECT_EQ(render(first.path()), render(second.path()));

  // The blob is laid out in path order, whatever order the hash places the entries in.
  Expected<PackedTable> packed = pack_roots({first.path()});
  ASSERT_TRUE(packed);
  std::vector<const PackedEntry*> by_offset;
  for (const auto& e : packed.value().slots) by_offset.push_back(&e);
  std::sort(by_offset.begin(), by_offset.end(),
            [](const PackedEntry* a, const PackedEntry* b) { return a->data_offset < b->data_offset; });
  // The expected order here is /a/x.json, /a/y.css, /b/z.js, /c.txt, /index.html.
  EXPECT_TRUE(std::is_sorted(by_offset.begin(), by_offset.end(),
                             [](const PackedEntry* a, const PackedEntry* b) { return a->path < b->path; }));

  // Writing produces both files; a name that is not an identifier is refused before anything is written.
  ASSERT_TRUE(write_table(packed.value(), output));
  EXPECT_EQ(fs::file_size(output.blob), packed.value().blob.size());
  EXPECT_NE(render_table_source(packed.value(), output).value().find("fixture_table()"), std::string::npos);
  const TableOutput bad{out.path() / "bad.cpp", out.path() / "bad.bin", "not-an-identifier"};
  EXPECT_FALSE(write_table(packed.value(), bad));
  EXPECT_FALSE(fs::exists(bad.source));
  EXPECT_FALSE(fs::exists(bad.blob));
}

TEST(CompressionCache, ReusesOnlyVerifiedFilesAndForgetsStaleOnes) {
  TempDir root, cache_dir;
  const std::string a = repetitive_text(50'000), b = repetitive_text(70'000);
  root.write("a.js", a);
  root.write("b.js", b);
  // Sorted because directory_iterator gives no fixed order, and the checks at the end rely on
  // positions.
  auto cache_files = [&] {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(cache_dir.path())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  };
  auto pack_and_check = [&] {
    // A new cache object on each call means that anything reused must have come from the folder on
    // disk.
    CompressionCache cache(cache_dir.path());
    Expected<PackedTable> packed = pack_roots({root.path()}, &cache);
    EXPECT_TRUE(packed) << packed.error();
    TableView view(packed.value());
    for (const auto& [path, bytes] : {std::pair{"/a.js", a}, std::pair{"/b.js", b}}) {
      const auto* e = find_entry(view.table(), path);
      // The entry may be missing, since the last run packs without b.js.
      if (e != nullptr) {
        EXPECT_EQ(decompress(view.table(), *e), bytes) << path;
      }
    }
    // Runs after packing, when the cache knows which of its files this run used; called earlier,
    // it could not tell them from stale ones.
    cache.remove_unused();
    return packed.value().blob;
  };

  const std::string fresh = pack_and_check();
  const std::vector<fs::path> stored = cache_files();
  // One cached stream for each of the two source files.
  ASSERT_EQ(stored.size(), 2u);

  // Garbage in the cache is detected and replaced by a real compression.
  for (const fs::path& f : stored) std::ofstream(f, std::ios::binary) << "not brotli";
  EXPECT_EQ(pack_and_check(), fresh);

  // A different but valid stream of the same bytes is taken as it is: the cache is really used.
  std::string quick(BrotliEncoderMaxCompressedSize(a.size()), '\0');
  // Passed in as the buffer capacity and set by the encoder to the real stream length, to which
  // the string is then trimmed.
  std::size_t quick_size = quick.size();
  ASSERT_TRUE(BrotliEncoderCompress(1, 22, BROTLI_MODE_GENERIC, a.size(),
                                    reinterpret_cast<const std::uint8_t*>(a.data()), &quick_size,
                                    reinterpret_cast<std::uint8_t*>(quick.data())));
  quick.resize(quick_size);
  for (const fs::path& f : stored) {
    // Cache file names end in the source length, so this replaces only the stream of a.js; the one
    // for b.js, with 70,000 bytes, stays as it was.
    if (f.filename().string().ends_with("-50000.br")) std::ofstream(f, std::ios::binary) << quick;
  }
  // Quality 1 gives other bytes than the packer's own compression, so finding this exact stream in
  // the blob shows that it was copied from the cache.
  EXPECT_NE(pack_and_check().find(quick), std::string::npos);

  // A file that left the inputs leaves the cache; what is not ours stays.
  fs::remove(root.path() / "b.js");
  std::ofstream(cache_dir.path() / "notes.txt") << "kept";
  pack_and_check();
  std::vector<std::string> names;
  for (const fs::path& f : cache_files()) names.push_back(f.filename().string());
  // Guards the two index accesses below. What remains is the stream of a.js, which sorts first,
  // and the foreign notes.txt.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0].find("-50000.br"), std::string::npos);
  EXPECT_EQ(names[1], "notes.txt");
}
