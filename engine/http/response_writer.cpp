#include "engine/http/response_writer.h"

#include <utility>

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/http/mime_table.h"
#include "engine/http/static_files.h"
#include "engine/os/files.h"
#include "engine/render/html_escape.h"
#include "formlet/error.h"

namespace formlet {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The text after the last "." of the path; the whole path when it has none.
std::string_view ExtensionOf(std::string_view path) {
    const auto dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

std::string LengthAndCloseLines(std::size_t contentLength) {
    std::string lines = "Content-Length: ";
    lines += std::to_string(contentLength);
    lines += kLineEnd;
    lines += "Connection: close";
    lines += kLineEnd;
    return lines;
}

// The bytes of the file that answers the request. A missing file (the not-found page
// itself absent) answers with nothing; one that exists but cannot be read is a failure.
std::string ReadResponseFile(const std::string& path) {
    if (auto bytes = ReadWholeFile(path)) return std::move(*bytes);
    if (!FileExists(path)) return {};
    throw Error("the file " + path + " cannot be read");
}

void SendIgnoringFailure(ResponseSink& connection, std::string_view bytes) {
    IgnoringFailure([&] { connection.SendData(bytes); });
}

}  // namespace

std::string ResponseHeader(const EngineState& state, std::string_view extension,
                           std::size_t contentLength, std::string_view status) {
    std::string header = "HTTP/1.1 ";
    header += status;
    header += kLineEnd;
    header += "Content-Type: ";
    header += MimeTypeFor(state, extension);
    header += kLineEnd;
    header += LengthAndCloseLines(contentLength);
    return header;
}

std::string RedirectHeader(std::string_view address, std::size_t contentLength,
                           std::string_view status) {
    std::string header = "HTTP/1.1 ";
    header += status;
    header += kLineEnd;
    header += "Location: ";
    header += address;
    header += kLineEnd;
    header += LengthAndCloseLines(contentLength);
    return header;
}

std::string RedirectionText(std::string_view address) {
    // The address is escaped wherever it appears, and the link's attribute is quoted: escaping
    // alone would leave a blank in the address free to end an unquoted attribute and start
    // another one.
    const std::string escaped = HtmlEscape(address);
    std::string text = "<REDIRECTION:";
    text += escaped;
    text += ">";
    text += kLineEnd;
    text += "<a href=\"";
    text += escaped;
    text += "\">";
    text += escaped;
    text += "</A>";
    text += kLineEnd;
    text += kLineEnd;
    return text;
}

void SendResponse(EngineState& state, ResponseSink& connection) {
    const std::string_view extension = ExtensionOf(state.ResolvedPath);
    std::string& address = state.navigation.RedirectURL;

    if (!address.empty()) {
        // Consumed before sending: a redirect goes out once even if the peer is gone.
        const std::string pending = std::exchange(address, std::string());
        SendRedirect(state, connection, pending, extension, kMovedStatus);
        return;
    }

    // Read before anything is sent, so that a failure leaves the connection untouched
    // and the caller can still answer it.
    const std::string path = TrimmedCopy(state.ResolvedPath);
    std::shared_ptr<const std::string> body = state.SentFiles.Share(path, ReadResponseFile(path));
    const std::string_view status = state.ResolvedToNotFound ? "404 Not Found" : "200 OK";
    SendIgnoringFailure(
        connection, ResponseHeader(state, extension, body->size(), status) + std::string(kLineEnd));
    connection.SendFile(std::move(body));
}

void SendRedirect(const EngineState& state, ResponseSink& connection, std::string_view address,
                  std::string_view extension, std::string_view status) {
    const std::string text = RedirectionText(address);
    const std::string header = state.settings.ClientType == 0
                                   ? RedirectHeader(address, text.size(), status)
                                   : ResponseHeader(state, extension, text.size());
    SendIgnoringFailure(connection, header + std::string(kLineEnd));
    SendIgnoringFailure(connection, text);
}

std::string StatusResponse(int code, std::string_view reason, std::string_view body) {
    std::string response = "HTTP/1.1 ";
    response += std::to_string(code);
    response += ' ';
    response += reason;
    response += kLineEnd;
    response += "Content-Type: text/html";
    response += kLineEnd;
    response += LengthAndCloseLines(body.size());
    response += kLineEnd;
    response += body;
    return response;
}

}  // namespace formlet
