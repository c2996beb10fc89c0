#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavoli::service::tools::documents {

// Reading a drawing's or document's title block from the text of its pages: the fields a register entry
// needs (number, title, revision, revision date, discipline, type, status), found next to their labels
// ("DRAWING No.", "REV", "DATE", ...) or, for later files of one upload, by the shapes learned from the first.

// What the first file of an upload taught (all optional texts, "" when unknown).
struct ExtractionPatterns {
  std::string number_example;    // "MPT-ARC-DWG-101": later numbers are looked for in the same shape
  std::string number_format;     // a description; only its presence matters here
  std::string revision_example;
  std::string revision_format;   // "letter", "number" or "mixed"
  std::string date_format;       // "DD/MM/YYYY", "MM/DD/YYYY", "YYYY-MM-DD" or "text"
  std::string discipline;        // used when a file names none
  std::string document_type;     // likewise
};

// Every field is "" when not found.
struct TitleBlockFields {
  std::string number;
  std::string title;
  std::string revision;
  std::string date_text;  // the date as printed ("12 Mar 2026", "03/04/2026")
  std::string date_iso;   // the same as "yyyy-MM-dd", "" when it is not a real date
  std::string discipline;
  std::string type;
  std::string status;
};

// Reads the fields from the pages' text (in page order). `metadata_title` (the PDF's own title, if any) is
// the last resort for the title.
TitleBlockFields read_title_block(const std::vector<std::string>& pages, const ExtractionPatterns& patterns,
                                  std::string_view metadata_title = {});

// "yyyy-MM-dd" of a printed date ("12 Mar 2026", "March 12, 2026", "2026-03-12", "12/03/2026", "12.03.2026");
// a d/m/y date whose day and month could be swapped is read month first only when `date_format` is
// "MM/DD/YYYY". nullopt when the text holds no real date.
std::optional<std::string> iso_date_of(std::string_view printed, std::string_view date_format = {});

// A regular-expression shape of an example number: letters, digits and the separators between them
// ("MPT-ARC-101" -> "[A-Z]{3}-[A-Z]{3}-[0-9]{3}"); "" for an example without letters or digits.
std::string number_shape(std::string_view example);

// A PDF read page by page (poppler), for a reader that stops between pages.
class PdfText {
 public:
  // nullopt when the file is not a readable PDF.
  static std::optional<PdfText> open(const std::filesystem::path& path);
  PdfText(PdfText&&) noexcept;
  PdfText& operator=(PdfText&&) noexcept;
  ~PdfText();

  int page_count() const;
  std::string page_text(int index) const;  // "" for a page without text
  std::string metadata_title() const;

 private:
  struct Document;
  explicit PdfText(std::unique_ptr<Document> document);
  std::unique_ptr<Document> document_;
};

}  // namespace mavoli::service::tools::documents
