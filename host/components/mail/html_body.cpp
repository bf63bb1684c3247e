#include "host/components/mail/html_body.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "host/components/mail/file_part.h"
#include "host/runtime/text/utf8.h"

namespace vnt::mail::detail {
namespace {

namespace fs = std::filesystem;

// Every scan below walks the HTML once, by position: a body may be megabytes of
// inline images or styles, which backtracking patterns cannot take.

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A same-length copy with ASCII letters in lower case, so positions in it are positions in the HTML.
std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(s[i]) != prefix[i]) return false;
  return true;
}

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
        hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The file an src value names, before any check: "" for remote, inline and cid references.
std::string named_file(std::string_view src, const std::string& base_dir) {
  if (starts_with_ci(src, "cid:") || starts_with_ci(src, "data:") || starts_with_ci(src, "http:") ||
      starts_with_ci(src, "https:"))
    return {};
  const std::string path = starts_with_ci(src, "file://") ? percent_decoded(src.substr(7)) : std::string(src);
  if (path.empty()) return {};
  if (path.front() == '/') return path;
  return base_dir + "/" + path;
}

// The real path (symlinks resolved) of `path` when it lies in `root` (a real path) or below;
// "" otherwise. Only such files are ever read: a value typed into a document must not make
// the mail carry a file from elsewhere on the machine.
std::string inside(const std::string& path, const fs::path& root) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return {};
  const fs::path rel = real.lexically_relative(root);
  if (rel.empty() || rel == "." || *rel.begin() == "..") return {};
  return real.string();
}

// The image an src value may embed: its real path inside the body file's folder, or "".
std::string embeddable(std::string_view src, const std::string& base_dir, const fs::path& root) {
  if (root.empty()) return {};  // an inline body has no folder: nothing local is read
  const std::string named = named_file(src, base_dir);
  if (named.empty()) return {};
  std::string real = inside(named, root);
  if (real.empty() && named.find('%') != std::string::npos) real = inside(percent_decoded(named), root);
  return real;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  out = buffer.str();
  return true;
}

// Position just after "</name" + blanks + ">" at or after `from`, or npos.
std::size_t end_of_block(const std::string& lower, std::string_view name, std::size_t from) {
  const std::string closing = "</" + std::string(name);
  for (std::size_t pos = lower.find(closing, from); pos != std::string::npos; pos = lower.find(closing, pos + 1)) {
    std::size_t p = pos + closing.size();
    while (p < lower.size() && is_space(lower[p])) ++p;
    if (p < lower.size() && lower[p] == '>') return p + 1;
  }
  return std::string::npos;
}

bool is_break(bool end_tag, std::string_view name) {
  if (!end_tag) return name == "br";
  return name == "p" || name == "div" || name == "tr" || name == "li" || name == "table" ||
         (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
}

// Decodes the common entities in one pass ("&amp;lt;" stays "&lt;").
std::string decode_entities(const std::string& text) {
  static const std::pair<std::string_view, std::string_view> entities[] = {
      {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"},
      {"&apos;", "'"}, {"&eacute;", "é"}, {"&egrave;", "è"}, {"&agrave;", "à"}, {"&ccedil;", "ç"},
      {"&euro;", "€"}, {"&amp;", "&"}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, ch] : entities) {
        if (text.compare(i, entity.size(), entity) == 0) {
          out += ch;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace

GPtr<GMimeObject> make_text_part(const std::string& text, const char* subtype) {
  ensure_gmime();
  GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
  // Content set as raw UTF-8 bytes: g_mime_text_part_set_text would re-encode to a
  // "best" legacy charset, and the text is UTF-8 everywhere in the host.
  GPtr<GMimeStream> bytes(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
  GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(bytes.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(GMIME_PART(part), content.get());
  g_mime_text_part_set_charset(part, "utf-8");
  // Quoted-printable (or base64) keeps a 2,000-character line and 8-bit text intact
  // through servers limited to 1,000-byte lines.
  g_mime_part_set_content_encoding(
      GMIME_PART(part), g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
  return GPtr<GMimeObject>(GMIME_OBJECT(part));
}

std::string html_to_text(std::string_view html) {
  const std::string lower = ascii_lowered(html);
  std::string text;
  text.reserve(html.size());
  // Hidden blocks whose closing tag is known to be absent further on: not searched again.
  std::map<std::string, bool, std::less<>> unclosed;
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      text.append(html.substr(i));
      break;
    }
    text.append(html.substr(i, lt - i));
    const std::size_t gt = html.find('>', lt + 1);
    if (gt == std::string_view::npos) {  // no tag end anywhere after: the rest is text
      text.append(html.substr(lt));
      break;
    }
    std::size_t p = lt + 1;
    const bool end_tag = html[p] == '/';
    if (end_tag) ++p;
    std::size_t name_end = p;
    while (name_end < gt && is_word(html[name_end])) ++name_end;
    const std::string_view name = std::string_view(lower).substr(p, name_end - p);
    i = gt + 1;
    if (!end_tag && (name == "script" || name == "style" || name == "head") && !unclosed[std::string(name)]) {
      const std::size_t after = end_of_block(lower, name, gt + 1);
      if (after != std::string::npos) {
        i = after;
        continue;
      }
      unclosed[std::string(name)] = true;
    }
    if (is_break(end_tag, name)) text += '\n';
  }
  text = decode_entities(text);
  // Collapse the blank lines left by the markup.
  std::string out;
  out.reserve(text.size());
  int newlines = 0;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (++newlines > 2) continue;
    } else if (c != ' ' && c != '\t') {
      newlines = 0;
    }
    out += c;
  }
  const auto first = out.find_first_not_of(" \t\n");
  return first == std::string::npos ? std::string() : out.substr(first);
}

Result make_html_body(std::string_view body, GPtr<GMimeObject>& out) {
  ensure_gmime();
  std::string html;
  std::string base_dir;
  fs::path root;  // real path of the body file's folder; empty for an inline body
  if (starts_with_ci(body, "f:")) {
    const std::string path(body.substr(2));
    std::string raw;
    if (!read_file(path, raw))
      return failure(body_file_unreadable,
                     "Fichier du message introuvable ou illisible : « " + host::text::to_valid_utf8(path) + " ».");
    html = host::text::to_valid_utf8(raw);
    const auto slash = path.find_last_of('/');
    base_dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::error_code ec;
    root = fs::canonical(base_dir, ec);
    if (ec) root.clear();
  } else {
    html = host::text::to_valid_utf8(body);
  }

  // Each local image becomes one related part; the HTML then refers to it by cid:.
  // Attribute values src="..." or src='...' (any case, blanks around "=") are looked at.
  const std::string lower = ascii_lowered(html);
  std::map<std::string, std::string> cid_of;  // real path -> content id
  std::vector<GPtr<GMimePart>> images;
  std::string rewritten;
  rewritten.reserve(html.size());
  bool no_more_quote[2] = {false, false};  // no closing " (or ') anywhere further on
  std::size_t cursor = 0;
  for (std::size_t pos = lower.find("src"); pos != std::string::npos; pos = lower.find("src", pos)) {
    const std::size_t start = pos;
    pos += 3;
    if (start > 0 && is_word(html[start - 1])) continue;
    std::size_t p = pos;
    while (p < html.size() && is_space(html[p])) ++p;
    if (p >= html.size() || html[p] != '=') continue;
    ++p;
    while (p < html.size() && is_space(html[p])) ++p;
    if (p >= html.size() || (html[p] != '"' && html[p] != '\'')) continue;
    const char quote = html[p];
    const int q = quote == '"' ? 0 : 1;
    if (no_more_quote[q]) continue;
    const std::size_t close = html.find(quote, p + 1);
    if (close == std::string::npos) {
      no_more_quote[q] = true;
      continue;
    }
    pos = close + 1;
    const std::string src = html.substr(p + 1, close - p - 1);
    const std::string path = embeddable(src, base_dir, root);
    if (path.empty()) continue;  // left as written: a link, never a file read
    std::string cid;
    if (auto found = cid_of.find(path); found != cid_of.end()) {
      cid = found->second;
    } else {
      GPtr<GMimePart> image;
      if (!make_file_part(path, "inline", body_file_unreadable, image).succeeded()) continue;
      GString_ id(g_mime_utils_generate_message_id("vntemail"));
      cid = id.get();
      g_mime_part_set_content_id(image.get(), cid.c_str());
      images.push_back(std::move(image));
      cid_of.emplace(path, cid);
    }
    rewritten.append(html, cursor, p - cursor);
    rewritten += "\"cid:" + cid + "\"";
    cursor = close + 1;
  }
  rewritten.append(html, cursor, std::string::npos);

  GPtr<GMimeObject> html_part = make_text_part(rewritten, "html");
  GPtr<GMimeObject> shown;
  if (images.empty()) {
    shown = std::move(html_part);
  } else {
    GPtr<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(related.get()), "type", "text/html");
    g_mime_multipart_add(related.get(), html_part.get());
    for (auto& image : images) g_mime_multipart_add(related.get(), GMIME_OBJECT(image.get()));
    shown.reset(GMIME_OBJECT(related.release()));
  }
  GPtr<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
  GPtr<GMimeObject> text_part = make_text_part(html_to_text(rewritten), "plain");
  g_mime_multipart_add(alternative.get(), text_part.get());
  g_mime_multipart_add(alternative.get(), shown.get());
  out.reset(GMIME_OBJECT(alternative.release()));
  return {};
}

}  // namespace vnt::mail::detail
