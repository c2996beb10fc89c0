/*
 * Pulls a document's number, title, revision, date, discipline, type and status out of the text of
 * its PDF pages. PdfText opens the file through poppler and returns page text with the gaps
 * between columns restored. read_title_block takes the text of pages, lets labelled_values gather
 * what stands after known labels, and picks one value per field, steered by the caller's
 * ExtractionPatterns. The number is settled first, because the title, discipline and type may be
 * worked out with its help. A field with no source is left unset rather than raising an error.
 */
#include "tools/documents/title_block.hpp"

#include <poppler.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <regex>

namespace mavoli::service::tools::documents {
namespace {

enum class Field { Number, Title, Revision, Date, Discipline, Type, Status, Other };

// Label texts must be upper case, since labels_on compares them with an upper-cased line.
struct Label {
  std::string_view text;
  Field field;
  bool drawing = false;  // the label says the document is a drawing
};

// Labels of title blocks, longer first where one starts another ("REV DATE" before "REV"). "Other" labels only
// end the value of the label before them on the same line.
constexpr std::array kLabels = {
    Label{"DRAWING NUMBER", Field::Number, true}, Label{"DRAWING NO.", Field::Number, true},
    Label{"DRAWING NO", Field::Number, true},     Label{"DWG. NO.", Field::Number, true},
    Label{"DWG NO.", Field::Number, true},        Label{"DWG NO", Field::Number, true},
    Label{"DOCUMENT NUMBER", Field::Number},      Label{"DOCUMENT NO.", Field::Number},
    Label{"DOCUMENT NO", Field::Number},          Label{"DOC NUMBER", Field::Number},
    Label{"DOC. NO.", Field::Number},             Label{"DOC NO.", Field::Number},
    Label{"DOC NO", Field::Number},               Label{"DRAWING TITLE", Field::Title, true},
    Label{"DOCUMENT TITLE", Field::Title},        Label{"TITLE", Field::Title},
    Label{"REVISION DATE", Field::Date},          Label{"REV DATE", Field::Date},
    Label{"REV. DATE", Field::Date},              Label{"ISSUE DATE", Field::Date},
    Label{"DATE", Field::Date},                   Label{"REVISION", Field::Revision},
    Label{"REV.", Field::Revision},               Label{"REV", Field::Revision},
    Label{"DISCIPLINE", Field::Discipline},       Label{"DOCUMENT TYPE", Field::Type},
    Label{"DOC TYPE", Field::Type},               Label{"TYPE", Field::Type},
    Label{"PURPOSE OF ISSUE", Field::Status},     Label{"ISSUE STATUS", Field::Status},
    Label{"STATUS", Field::Status},               Label{"SCALE", Field::Other},
    Label{"SHEET", Field::Other},                 Label{"PROJECT", Field::Other},
    Label{"CLIENT", Field::Other},                Label{"DRAWN", Field::Other},
    Label{"CHECKED", Field::Other},               Label{"APPROVED", Field::Other},
};

// Codes that number schemes use for disciplines and document types.
const std::map<std::string, std::string>& discipline_codes() {
  static const std::map<std::string, std::string> codes = {
      {"ARC", "Architecture"}, {"AR", "Architecture"}, {"STR", "Structural"},  {"ST", "Structural"},
      {"CIV", "Civil"},        {"CV", "Civil"},        {"MEC", "Mechanical"},  {"ME", "Mechanical"},
      {"ELE", "Electrical"},   {"EL", "Electrical"},   {"HYD", "Hydraulic"},   {"HY", "Hydraulic"},
      {"FIR", "Fire Services"}, {"FS", "Fire Services"}, {"LAN", "Landscape"}, {"LA", "Landscape"}};
  return codes;
}

const std::map<std::string, std::string>& type_codes() {
  static const std::map<std::string, std::string> codes = {
      {"DWG", "Drawing"}, {"DRG", "Drawing"},   {"SPE", "Specification"}, {"SPEC", "Specification"},
      {"RPT", "Report"},  {"REP", "Report"},    {"SCH", "Schedule"},      {"CAL", "Calculation"}};
  return codes;
}

// Works byte by byte, so positions in the result are also positions in the original, which
// labels_on relies on. The cast matters because toupper is undefined for negative values, which
// bytes of UTF-8 text can be.
std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool is_word(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Strips more in front than behind, to drop the punctuation between a label and its value: ":
// A-101" gives "A-101". A lone "-" gives nothing and so counts as no value.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r:#-");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Runs of spaces become one space (poppler spreads a title block's columns with several).
std::string squeeze(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r') {
      // A space is held back until another character follows and is dropped at the start, so a
      // label that opens a line ends up at position 0, which labelled_values tests for.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Lines that are blank after squeezing are dropped, so the "next line" in labelled_values is the
// next one with text. The loop also takes a last line that has no newline.
std::vector<std::string> lines_of(const std::string& page) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= page.size()) {
    auto end = page.find('\n', start);
    if (end == std::string::npos) end = page.size();
    auto line = squeeze(std::string_view(page).substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

struct LabelHit {
  std::size_t position, length;
  const Label* label;
};

// The labels on a line, left to right, none inside a word.
std::vector<LabelHit> labels_on(const std::string& line) {
  const auto text = upper(line);
  std::vector<LabelHit> hits;
  std::size_t i = 0;
  while (i < text.size()) {
    const LabelHit* found = nullptr;
    LabelHit hit{};
    if (i == 0 || !is_word(text[i - 1])) {
      for (const auto& label : kLabels) {
        if (text.compare(i, label.text.size(), label.text) != 0) continue;
        const auto end = i + label.text.size();
        // A label ending in a letter must not run on into a word: "DATE" is not found in "DATED".
        // One ending in a full stop may touch its value, so "REV.A" still gives the label "REV."
        // and the value "A".
        if (end < text.size() && is_word(text[end]) && is_word(label.text.back())) continue;
        // The longest label at a position wins whatever the order of kLabels: "REV. DATE" beats
        // "REV." and "REV".
        if (found == nullptr || label.text.size() > hit.length) {
          hit = {i, label.text.size(), &label};
          found = &hit;
        }
      }
    }
    if (found != nullptr) {
      hits.push_back(hit);
      // Jumping past the hit keeps the "DATE" inside "REV DATE" from being reported a second time.
      i += hit.length;
    } else {
      ++i;
    }
  }
  return hits;
}

struct Candidate {
  std::string value;
  bool strong;    // from a line that begins with a label: a title block's row
  bool drawing;   // its label named a drawing
};

// Every labelled value of the pages, per field, in reading order. A label with nothing after it on its line
// takes the next line when that line holds no label.
std::map<Field, std::vector<Candidate>> labelled_values(const std::vector<std::string>& pages) {
  std::map<Field, std::vector<Candidate>> values;
  for (const auto& page : pages) {
    const auto lines = lines_of(page);
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const auto& line = lines[l];
      const auto hits = labels_on(line);
      if (hits.empty()) continue;
      // The first label decides for the whole line: in "REV F DATE 01/02/2024" both values are
      // strong, "F" and "01/02/2024", though DATE stands further in.
      const bool strong = hits.front().position == 0;
      for (std::size_t h = 0; h < hits.size(); ++h) {
        const auto start = hits[h].position + hits[h].length;
        const auto end = h + 1 < hits.size() ? hits[h + 1].position : line.size();
        auto value = trim(std::string_view(line).substr(start, end - start));
        // Just the last label on a line may reach down; the line below an earlier one could belong
        // to another column.
        if (value.empty() && h + 1 == hits.size() && l + 1 < lines.size() && labels_on(lines[l + 1]).empty())
          value = trim(lines[l + 1]);
        // A list comes into being only together with a value, so no list in the map is empty and
        // read_title_block may call front() on it.
        if (hits[h].label->field == Field::Other || value.empty()) continue;
        values[hits[h].label->field].push_back({value, strong, hits[h].label->drawing});
      }
    }
  }
  // Title-block rows first, each group in reading order.
  for (auto& [field, list] : values)
    std::stable_partition(list.begin(), list.end(), [](const Candidate& c) { return c.strong; });
  return values;
}

// Cuts at the first space, then drops closing punctuation: "A-101; AMENDED" gives "A-101".
std::string first_token(std::string_view text) {
  const auto end = text.find(' ');
  auto token = std::string(text.substr(0, end));
  while (!token.empty() && (token.back() == '.' || token.back() == ',' || token.back() == ';')) token.pop_back();
  return token;
}

// A document number: letters, digits and separators, with at least one digit.
bool looks_like_number(const std::string& token) {
  // "A-101" passes, "TBA" fails for want of a digit, and "A--1" fails because separators must
  // stand singly between letters or digits. The length test runs first, so the regex never sees a
  // long token.
  static const std::regex shape(R"([A-Za-z0-9]+([-_./][A-Za-z0-9]+)*)");
  return token.size() >= 2 && token.size() <= 60 && std::regex_match(token, shape) &&
         std::any_of(token.begin(), token.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "letter" takes "B", "number" takes "02" and "mixed" takes "P01"; an unrecognised format takes
// all three. The limit of five characters keeps longer words that follow a label from passing as
// revisions.
bool revision_fits(const std::string& revision, std::string_view format) {
  if (revision.empty() || revision.size() > 5) return false;
  if (!std::all_of(revision.begin(), revision.end(), [](char c) { return is_word(c); })) return false;
  const bool letters = std::all_of(revision.begin(), revision.end(),
                                   [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  const bool digits = std::all_of(revision.begin(), revision.end(),
                                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  if (format == "letter") return letters;
  if (format == "number") return digits;
  if (format == "mixed") return !letters && !digits;
  return true;
}

// The segments of a number ("MPT-ARC-DWG-101" -> MPT, ARC, DWG, 101).
std::vector<std::string> segments(const std::string& number) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : number) {
    if (is_word(c)) {
      part += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!part.empty()) {
      parts.push_back(std::move(part));
      part.clear();
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// The first match from the left wins: "MPT-ARC-DWG-101" gives "Architecture" with the discipline
// codes and "Drawing" with the type codes. No match gives an empty string, which sends the caller
// on to its next source.
std::string coded(const std::string& number, const std::map<std::string, std::string>& codes) {
  const auto parts = segments(number);
  // The first segment is usually the project's code: a code there counts only when nothing else is one.
  for (std::size_t i = parts.size() > 1 ? 1 : 0; i < parts.size(); ++i) {
    if (const auto it = codes.find(parts[i]); it != codes.end()) return it->second;
  }
  return {};
}

// Makes three tries: a labelled value of the learned shape, that shape anywhere on the pages, then
// any labelled value that looks like a number. An unlabelled match of the shape therefore beats a
// labelled number of another shape. Without a usable example only the last try remains.
std::string find_number(const std::vector<Candidate>* labelled,
                        const std::vector<std::string>& pages, const ExtractionPatterns& patterns) {
  const auto shape = number_shape(patterns.number_example);
  if (!shape.empty()) {
    const std::regex learned(shape);
    if (labelled != nullptr) {
      for (const auto& c : *labelled) {
        const auto token = first_token(c.value);
        if (std::regex_match(token, learned)) return token;
      }
    }
    // The default regex grammar has no lookbehind, so group 1 takes the character before the
    // number and group 2 the number. number_shape must add no groups of its own, or match[2] would
    // shift. With the shape of "A-101", neither "XA-101" nor "A-1012" matches.
    const std::regex anywhere("(^|[^A-Za-z0-9])(" + shape + ")(?![A-Za-z0-9])");
    for (const auto& page : pages) {
      std::smatch match;
      if (std::regex_search(page, match, anywhere)) return match[2].str();
    }
  }
  if (labelled != nullptr) {
    for (const auto& c : *labelled) {
      const auto token = first_token(c.value);
      if (looks_like_number(token)) return token;
    }
  }
  return {};
}

}  // namespace

// Run lengths are kept exactly: "MPT-101" becomes "[A-Za-z]{3}-[0-9]{3}", which "MPT-1001" does
// not fit. An example without a letter or digit gives an empty shape, which find_number takes as
// none learned.
std::string number_shape(std::string_view example) {
  std::string shape;
  std::size_t i = 0;
  bool any = false;
  while (i < example.size()) {
    const char c = example[i];
    const bool alpha = std::isalpha(static_cast<unsigned char>(c)) != 0;
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (alpha || digit) {
      std::size_t run = 0;
      while (i < example.size() &&
             (alpha ? std::isalpha(static_cast<unsigned char>(example[i])) : std::isdigit(static_cast<unsigned char>(example[i])))) {
        ++run;
        ++i;
      }
      shape += alpha ? "[A-Za-z]" : "[0-9]";
      shape += "{" + std::to_string(run) + "}";
      any = true;
    } else if (c == '-' || c == '_' || c == '.' || c == '/' || c == ' ') {
      shape += c == '.' ? std::string("\\.") : std::string(1, c);
      ++i;
    } else {
      return {};  // anything else would have to be escaped; such examples teach nothing
    }
  }
  return any ? shape : std::string();
}

// Tries ISO, then numeric dates, then named months. Once an ISO or numeric form is found it
// decides the result, so "31/02/2024" gives nothing. The text is upper-cased so that "12 March
// 2024" fits the [A-Z] patterns.
std::optional<std::string> iso_date_of(std::string_view printed, std::string_view date_format) {
  static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const auto text = upper(printed);
  const auto days_in = [](int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
  };
  const auto make = [&](int year, int month, int day) -> std::optional<std::string> {
    // The month must be checked before days_in, which indexes a table of twelve with it. The year
    // range keeps the year at four digits, so the text and its terminator fit in out.
    if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1 || day > days_in(year, month))
      return std::nullopt;
    char out[11];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return std::string(out);
  };
  const auto month_of = [&](const std::string& name) {
    // Three letters are enough, so "SEPT" and "SEPTEMBER" both give 9. Zero means no month, and
    // the caller passes that pattern over.
    for (int m = 0; m < 12; ++m)
      if (name.compare(0, 3, kMonths[m]) == 0) return m + 1;
    return 0;
  };
  std::smatch m;
  static const std::regex iso(R"((\d{4})-(\d{2})-(\d{2}))");
  static const std::regex numeric(R"((\d{1,2})[/.](\d{1,2})[/.](\d{4}))");
  static const std::regex day_month(R"((\d{1,2})[ -]([A-Z]{3,9})[ ,-]*(\d{4}))");
  static const std::regex month_day(R"(([A-Z]{3,9}) (\d{1,2}),? (\d{4}))");
  if (std::regex_search(text, m, iso)) return make(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
  if (std::regex_search(text, m, numeric)) {
    const int first = std::stoi(m[1]), second = std::stoi(m[2]), year = std::stoi(m[3]);
    // "03/04/2024" is 3 April, or 4 March when the format is MM/DD/YYYY. A part above 12 can only
    // be the day, so "03/25/2024" and "25/03/2024" are both 25 March under either format.
    const bool month_first = second > 12 || (first <= 12 && date_format == "MM/DD/YYYY");
    return month_first ? make(year, first, second) : make(year, second, first);
  }
  if (std::regex_search(text, m, day_month) && month_of(m[2]) > 0)
    return make(std::stoi(m[3]), month_of(m[2]), std::stoi(m[1]));
  if (std::regex_search(text, m, month_day) && month_of(m[1]) > 0)
    return make(std::stoi(m[3]), month_of(m[1]), std::stoi(m[2]));
  return std::nullopt;
}

TitleBlockFields read_title_block(const std::vector<std::string>& pages, const ExtractionPatterns& patterns,
                                  std::string_view metadata_title) {
  const auto values = labelled_values(pages);
  // Points into values, or is null when no label gave the field a value.
  const auto list = [&](Field field) -> const std::vector<Candidate>* {
    const auto it = values.find(field);
    return it == values.end() ? nullptr : &it->second;
  };
  TitleBlockFields out;
  out.number = find_number(list(Field::Number), pages, patterns);

  if (const auto* titles = list(Field::Title)) out.title = titles->front().value;
  if (out.title.empty() && !metadata_title.empty()) {
    // The second trim clears what the number leaves behind: "MPT-101 - Ground Floor" loses
    // "MPT-101", then " - ", and becomes "Ground Floor".
    out.title = trim(metadata_title);
    // A PDF title often starts with the number itself.
    if (!out.number.empty() && out.title.rfind(out.number, 0) == 0) out.title = trim(out.title.substr(out.number.size()));
  }

  if (const auto* revisions = list(Field::Revision)) {
    // The first pass accepts only revisions of the learned format, the second drops that demand.
    // With the format "number" and the values "A" and "02", "02" wins although "A" comes first;
    // with "A" alone, the second pass takes it. Without a learned format the second pass would
    // repeat the first, so it is skipped.
    for (const bool learned : {true, false}) {
      for (const auto& c : *revisions) {
        const auto token = upper(first_token(c.value));
        if (revision_fits(token, learned ? patterns.revision_format : "")) {
          out.revision = token;
          break;
        }
      }
      if (!out.revision.empty() || patterns.revision_format.empty()) break;
    }
  }

  if (const auto* dates = list(Field::Date)) {
    for (const auto& c : *dates) {
      // Values that do not parse are passed over, and both date fields come from the same
      // candidate.
      if (const auto iso = iso_date_of(c.value, patterns.date_format)) {
        out.date_iso = *iso;
        out.date_text = c.value;
        break;
      }
    }
  }

  if (const auto* disciplines = list(Field::Discipline)) out.discipline = disciplines->front().value;
  // A printed label wins over a code in the number, and that over the pattern's default. The type
  // follows the same order, with one step more before its default: a number label that names a
  // drawing.
  if (out.discipline.empty()) out.discipline = coded(out.number, discipline_codes());
  if (out.discipline.empty()) out.discipline = patterns.discipline;

  if (const auto* types = list(Field::Type)) out.type = types->front().value;
  if (out.type.empty()) out.type = coded(out.number, type_codes());
  if (out.type.empty()) {
    if (const auto* numbers = list(Field::Number);
        numbers != nullptr && std::any_of(numbers->begin(), numbers->end(), [](const Candidate& c) { return c.drawing; }))
      out.type = "Drawing";
  }
  if (out.type.empty()) out.type = patterns.document_type;

  if (const auto* statuses = list(Field::Status)) out.status = statuses->front().value;
  return out;
}

// --- reading PDFs -------------------------------------------------------------------------------------------

struct PdfText::Document {
  PopplerDocument* pdf = nullptr;
  ~Document() {
    if (pdf != nullptr) g_object_unref(pdf);
  }
};

PdfText::PdfText(std::unique_ptr<Document> document) : document_(std::move(document)) {}
// The move operations and destructor are defaulted here, after Document is complete, because
// unique_ptr needs the full type to delete it. A moved-from PdfText holds no document, so its
// reading methods must not be called.
PdfText::PdfText(PdfText&&) noexcept = default;
PdfText& PdfText::operator=(PdfText&&) noexcept = default;
PdfText::~PdfText() = default;

// Each failure gives nullopt and drops the error's detail: a path that is not absolute and so has
// no URI, a file that cannot be read as a PDF, or one that needs a password, as none is passed.
std::optional<PdfText> PdfText::open(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  auto document = std::make_unique<Document>();
  document->pdf = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  g_clear_error(&error);
  if (document->pdf == nullptr) return std::nullopt;
  return PdfText(std::move(document));
}

int PdfText::page_count() const {
  return poppler_document_get_n_pages(document_->pdf);
}

// The page's text in reading order. Poppler joins two pieces of text on one line without a space when they
// sit in separate cells of a table ("REV F" and "DATE ..." become "REV FDATE ..."); a gap wider than half the
// characters' height between neighbours on a line is written as a space here.
std::string PdfText::page_text(int index) const {
  PopplerPage* page = poppler_document_get_page(document_->pdf, index);
  if (page == nullptr) return {};
  gchar* text = poppler_page_get_text(page);
  PopplerRectangle* boxes = nullptr;
  guint count = 0;
  // There is one box per character, not per byte. The loop therefore steps c by whole UTF-8
  // characters and i along with it; otherwise boxes would drift from the text after the first
  // accented letter. Without a layout the text is copied unchanged.
  const bool laid_out = text != nullptr && poppler_page_get_text_layout(page, &boxes, &count);
  std::string out;
  if (text != nullptr) {
    guint i = 0;
    for (const gchar* c = text; *c != '\0'; c = g_utf8_next_char(c), ++i) {
      const gchar* next = g_utf8_next_char(c);
      out.append(c, static_cast<std::size_t>(next - c));
      if (!laid_out || i + 1 >= count || *c == '\n' || *c == ' ' || *next == '\n' || *next == ' ' || *next == '\0')
        continue;
      const auto& a = boxes[i];
      const auto& b = boxes[i + 1];
      // For characters 8 high, a space is added when the gap is over 4 and the vertical centres
      // are less than 4 apart. The floor of 1 keeps a box without height from turning every tiny
      // gap into a space.
      const double height = std::max(a.y2 - a.y1, 1.0);
      const bool same_line = std::abs(((a.y1 + a.y2) - (b.y1 + b.y2)) / 2) < height / 2;
      if (same_line && b.x1 - a.x2 > height / 2) out += ' ';
    }
  }
  g_free(boxes);
  g_free(text);
  g_object_unref(page);
  return out;
}

std::string PdfText::metadata_title() const {
  // Poppler returns null for a document without a title, and a std::string must not be built from
  // null. The returned text belongs to the caller, so it is freed after copying.
  gchar* title = poppler_document_get_title(document_->pdf);
  std::string out = title != nullptr ? title : "";
  g_free(title);
  return out;
}

}  // namespace mavoli::service::tools::documents
