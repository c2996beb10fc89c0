// Reading title blocks: dates as printed, learned number shapes, labelled fields in page text, and the real
// PDFs of the upload fixtures read back through poppler.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service_test_support.hpp"
#include "tools/documents/title_block.hpp"
#include "tools/documents/upload_fixtures.hpp"

namespace mavoli::service {
namespace {

using namespace tools::documents;
namespace fs = std::filesystem;

// The second argument of iso_date_of is a learned format, and an empty string means none was
// learned. "DATE 5 March 2026" shows two rules at once: words before the date are passed over, and
// a one-digit day is padded to give 2026-03-05.
TEST(TitleBlockDates, PrintedDatesBecomeCalendarDates) {
  struct Case {
    const char* printed;
    const char* format;
    // An empty optional means no real date was found, so callers can tell failure from a value
    // without inspecting the string.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"12 Mar 2026", "", "2026-03-12"},
      {"DATE 5 March 2026", "", "2026-03-05"},
      {"March 12, 2026", "", "2026-03-12"},
      {"2026-03-12", "", "2026-03-12"},
      {"12.03.2026", "", "2026-03-12"},
      {"03/04/2026", "", "2026-04-03"},            // day first unless told otherwise
      {"03/04/2026", "DD/MM/YYYY", "2026-04-03"},
      {"03/04/2026", "MM/DD/YYYY", "2026-03-04"},  // the learned order decides an ambiguous date
      {"13/04/2026", "MM/DD/YYYY", "2026-04-13"},  // ...but a first number over 12 can only be a day
      {"04/13/2026", "", "2026-04-13"},            // and a second over 12 only a day
      {"29 Feb 2028", "", "2028-02-29"},
      {"29 Feb 2026", "", std::nullopt},           // not a real date
      {"31/02/2026", "", std::nullopt},
      {"12 Foo 2026", "", std::nullopt},
      {"Rev A", "", std::nullopt},
      {"", "", std::nullopt},
  };
  // The message carries the format as well as the text, because 03/04/2026 appears in three rows
  // that differ only in format.
  for (const auto& c : cases) EXPECT_EQ(iso_date_of(c.printed, c.format), c.expected) << c.printed << " " << c.format;
}

// The shape is a regular expression: a run of letters or digits becomes a character class with its
// length, and separators stay in place. The class holds both cases, so a number printed in lower
// case still fits an example given in capitals.
TEST(TitleBlockNumbers, ExamplesTeachTheirShape) {
  EXPECT_EQ(number_shape("HBC-2401-ARC-DWG-101"), "[A-Za-z]{3}-[0-9]{4}-[A-Za-z]{3}-[A-Za-z]{3}-[0-9]{3}");
  EXPECT_EQ(number_shape("A-101"), "[A-Za-z]{1}-[0-9]{3}");
  // The dot has to come out escaped, since a bare dot in a regular expression matches other
  // characters too and S-12 would then pass for S.12.
  EXPECT_EQ(number_shape("S.12"), "[A-Za-z]{1}\\.[0-9]{2}");
  EXPECT_EQ(number_shape(""), "");        // no example teaches nothing
  EXPECT_EQ(number_shape("--"), "");      // nor separators alone
  EXPECT_EQ(number_shape("A+1(2)"), "");  // nor characters a number does not hold
}

TEST(TitleBlockFieldsFromText, LabelsFindEachField) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    ExtractionPatterns patterns;
    // Rows fill this by position: number, title, revision, printed date, ISO date, discipline,
    // type, status. Reordering the members of TitleBlockFields would shift the expected values.
    TitleBlockFields expected;
  };
  // In the first row the note about revision A and 12 Mar 2026 must lose to the labelled C and 30
  // Apr 2026. Nothing there labels a discipline or type and no patterns are given, so both must be
  // worked out from the other text. In the third row ZZ-Q-999 means two letters, one letter, three
  // digits, which AB-C-123 fits and X-1 does not.
  const Case cases[] = {
      {"drawing title block (label rows, title on the line below its label)",
       {"NOTES\n3. Revision A issued 12 Mar 2026.\nMacquarie Park Commercial Tower\nTITLE\nPiling Layout Plan\n"
        "DRAWING No. HBC-2401-STR-DWG-102\nREV C      DATE 30 Apr 2026\nSCALE 1:100   SHEET 1 OF 1\n"},
       {},
       {"HBC-2401-STR-DWG-102", "Piling Layout Plan", "C", "30 Apr 2026", "2026-04-30", "Structural", "Drawing", ""}},
      {"report cover with colons and every field labelled",
       {"DOCUMENT NUMBER: GEO-RPT-7\nDOCUMENT TITLE: Geotechnical Report\nREVISION: P02\nDATE: 23/04/2026\n"
        "DISCIPLINE: Civil\nDOCUMENT TYPE: Report\nSTATUS: For Review\n"},
       {},
       {"GEO-RPT-7", "Geotechnical Report", "P02", "23/04/2026", "2026-04-23", "Civil", "Report", "For Review"}},
      {"the learned number shape finds an unlabelled number; learned discipline and type fill the gaps",
       {"Level 3 services coordination\nsee sheet X-1 for notes\nAB-C-123\n"},
       {.number_example = "ZZ-Q-999", .discipline = "Mechanical", .document_type = "Drawing"},
       {"AB-C-123", "", "", "", "", "Mechanical", "Drawing", ""}},
      {"the learned revision format skips a value of another shape",
       {"REV 2 (superseded)\nREV B\n"},
       {.revision_format = "letter"},
       {"", "", "B", "", "", "", "", ""}},
      {"nothing labelled: every field stays empty, and a label without a value gives none",
       {"Site photograph\nREV\nDATE\n"},
       {},
       {"", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    // An empty pattern set is a valid input, so labels must work before anything has been learned.
    const auto found = read_title_block(c.pages, c.patterns);
    EXPECT_EQ(found.number, c.expected.number) << c.name;
    EXPECT_EQ(found.title, c.expected.title) << c.name;
    EXPECT_EQ(found.revision, c.expected.revision) << c.name;
    EXPECT_EQ(found.date_text, c.expected.date_text) << c.name;
    EXPECT_EQ(found.date_iso, c.expected.date_iso) << c.name;
    EXPECT_EQ(found.discipline, c.expected.discipline) << c.name;
    EXPECT_EQ(found.type, c.expected.type) << c.name;
    EXPECT_EQ(found.status, c.expected.status) << c.name;
  }
}

TEST(TitleBlockFieldsFromText, ThePdfTitleIsTheLastResortForTheTitle) {
  // The metadata title starts with the number already read from the page. That prefix is dropped,
  // so "A-101 Ground Floor Plan" gives "Ground Floor Plan".
  const auto found = read_title_block({"DRAWING No. A-101\n"}, {}, "A-101 Ground Floor Plan");
  EXPECT_EQ(found.title, "Ground Floor Plan");
  // With a labelled title on the page, the metadata's "Other" is not used.
  EXPECT_EQ(read_title_block({"TITLE Roof Plan\nDRAWING No. A-101\n"}, {}, "A-101 Other").title, "Roof Plan");
}

// Every fixture PDF, drawn with cairo and read back with poppler, gives what its title block says.
TEST(TitleBlockPdfs, TheUploadFixturesReadBack) {
  testing::TemporaryFolder folder;
  const auto names = write_upload_fixtures(folder.path());
  // The one file beyond the PDF fixtures is the Word document checked next.
  ASSERT_EQ(names.size(), upload_fixtures().size() + 1);
  EXPECT_TRUE(fs::exists(folder.path() / "Site Meeting Notes.docx"));
  // A file that is not a PDF must give an empty result from open, which the caller can test.
  EXPECT_FALSE(PdfText::open(folder.path() / "Site Meeting Notes.docx").has_value());
  for (const auto& fixture : upload_fixtures()) {
    auto pdf = PdfText::open(folder.path() / fixture.file_name);
    // This must be an ASSERT because pdf is dereferenced below. A failure ends the test, so later
    // fixtures go unchecked.
    ASSERT_TRUE(pdf.has_value()) << fixture.file_name;
    std::vector<std::string> pages;
    for (int i = 0; i < pdf->page_count(); ++i) pages.push_back(pdf->page_text(i));
    // The metadata title is passed as the fallback, and no patterns are given, so the fixtures
    // must be readable from their own text alone.
    const auto found = read_title_block(pages, {}, pdf->metadata_title());
    EXPECT_EQ(found.number, fixture.number) << fixture.file_name;
    EXPECT_EQ(found.title, fixture.title) << fixture.file_name;
    EXPECT_EQ(found.revision, fixture.revision) << fixture.file_name;
    EXPECT_EQ(found.date_iso, fixture.date_iso) << fixture.file_name;
    EXPECT_EQ(found.discipline, fixture.discipline) << fixture.file_name;
    EXPECT_EQ(found.type, fixture.type) << fixture.file_name;
  }
}

}  // namespace
}  // namespace mavoli::service
