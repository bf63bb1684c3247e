#include "host/components/mail/html_body.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "host/components/mail/file_part.h"
#include "host/runtime/text/utf8.h"

namespace vnt::mail::detail {
namespace {

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && host::text::lower(s.substr(0, prefix.size())) == prefix;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The local file an src value designates, or "" for remote, inline or cid references.
std::string local_path(std::string_view src, const std::string& base_dir) {
  if (starts_with_ci(src, "cid:") || starts_with_ci(src, "data:") || starts_with_ci(src, "http:") ||
      starts_with_ci(src, "https:"))
    return {};
  std::string path;
  if (starts_with_ci(src, "file://")) {
    path = percent_decoded(src.substr(7));
  } else {
    path = std::string(src);
  }
  if (path.empty()) return {};
  if (path.front() == '/') return path;
  if (base_dir.empty()) return {};  // a relative path needs the HTML file's folder
  return base_dir + "/" + path;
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
  static const std::regex hidden(R"(<(script|style|head)\b[^>]*>[\s\S]*?</\1\s*>)", std::regex::icase);
  static const std::regex breaks(R"(<(br|/p|/div|/tr|/h[1-6]|/li|/table)\b[^>]*>)", std::regex::icase);
  static const std::regex tags(R"(<[^>]*>)");
  std::string text = std::regex_replace(std::string(html), hidden, "");
  text = std::regex_replace(text, breaks, "\n");
  text = std::regex_replace(text, tags, "");
  static const std::pair<const char*, const char*> entities[] = {
      {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"},
      {"&apos;", "'"}, {"&eacute;", "é"}, {"&egrave;", "è"}, {"&agrave;", "à"}, {"&ccedil;", "ç"},
      {"&euro;", "€"}, {"&amp;", "&"}};
  for (const auto& [entity, ch] : entities) {
    for (auto pos = text.find(entity); pos != std::string::npos; pos = text.find(entity, pos + 1))
      text.replace(pos, std::char_traits<char>::length(entity), ch);
  }
  // Collapse the blank lines left by the markup.
  std::string out;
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
  if (starts_with_ci(body, "f:")) {
    const std::string path(body.substr(2));
    std::string raw;
    if (!read_file(path, raw))
      return failure(body_file_unreadable,
                     "Fichier du message introuvable ou illisible : « " + host::text::to_valid_utf8(path) + " ».");
    html = host::text::to_valid_utf8(raw);
    const auto slash = path.find_last_of('/');
    base_dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  } else {
    html = host::text::to_valid_utf8(body);
  }

  // Each local image becomes one related part; the HTML then refers to it by cid:.
  static const std::regex src_attr(R"((\bsrc\s*=\s*)(\"([^\"]*)\"|'([^']*)'))", std::regex::icase);
  std::map<std::string, std::string> cid_of;  // path -> content id
  std::vector<GPtr<GMimePart>> images;
  std::string rewritten;
  auto cursor = html.cbegin();
  for (std::sregex_iterator it(html.begin(), html.end(), src_attr), end; it != end; ++it) {
    const std::smatch& m = *it;
    const std::string src = m[3].matched ? m[3].str() : m[4].str();
    std::string path = local_path(src, base_dir);
    std::string cid;
    if (!path.empty()) {
      if (auto found = cid_of.find(path); found != cid_of.end()) {
        cid = found->second;
      } else {
        GPtr<GMimePart> image;
        Result r = make_file_part(path, "inline", body_file_unreadable, image);
        if (!r.succeeded() && path.find('%') != std::string::npos)
          r = make_file_part(percent_decoded(path), "inline", body_file_unreadable, image);
        if (r.succeeded()) {
          GString_ id(g_mime_utils_generate_message_id("vntemail"));
          cid = id.get();
          g_mime_part_set_content_id(image.get(), cid.c_str());
          images.push_back(std::move(image));
          cid_of.emplace(path, cid);
        }
      }
    }
    rewritten.append(cursor, m[0].first);
    if (cid.empty()) {
      rewritten.append(m[0].first, m[0].second);
    } else {
      rewritten += m[1].str() + "\"cid:" + cid + "\"";
    }
    cursor = m[0].second;
  }
  rewritten.append(cursor, html.cend());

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
