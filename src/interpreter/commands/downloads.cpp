#include "interpreter/commands/downloads.h"

#include <cstdint>
#include <string>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/compiled_text.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "interpreter/command_arguments.h"
#include "interpreter/escape_sources.h"
#include "interpreter/variable_number.h"
#include "interpreter/variable_store.h"
#include "save/save_manager.h"
#include "services/download.h"
#include "state/screen_state.h"

namespace VN = VariableNumber;

namespace {

// Strings: the URL, the target folder or file, and the POST data.
constexpr size_t kStringUrl = 0;
constexpr size_t kStringTarget = 1;
constexpr size_t kStringPostData = 2;
// Int arguments: the options, the result variable and, in a command of at least four int
// arguments (the code included), the encodings and the method.
constexpr size_t kArgOptions = 1;
constexpr size_t kArgResult = 2;
constexpr size_t kArgEncodings = 3;
constexpr size_t kEncodingsFromIntArguments = 4;
// POST needs the data string: at least three strings.
constexpr size_t kPostFromStrings = 3;
// Options: the response goes into a string variable; the interpreter waits for the end.
constexpr uint32_t kOptionIntoString = 1u << 0;
constexpr uint32_t kOptionWait = 1u << 1;
// Encodings and method. The UTF-8 choices hold only for a game whose data is UTF-8; otherwise
// the text is in the game's code page.
constexpr uint32_t kUrlUtf8 = 1u << 1;
constexpr uint32_t kQueryEncoded = 1u << 2;
constexpr uint32_t kPost = 1u << 4;
constexpr uint32_t kPostDataUtf8 = 1u << 5;
constexpr uint32_t kPostDataEncoded = 1u << 6;
constexpr uint32_t kResponseUtf8 = 1u << 8;

// The result variable as the command gives it, used directly: only this common event's self
// variables are meant relative to the running common event.
int32_t ResultVariable(int32_t number, int commonEvent) {
    if (number < VN::ThisCommonSelf || number >= VN::ThisCommonSelfEnd) return number;
    // 64 bits: the id comes from the running list and must not overflow the sum.
    return static_cast<int32_t>(VN::CommonSelf + int64_t{VN::CommonSelfCount} * commonEvent +
                                number % VN::CommonSelfCount);
}

// The URL with everything after its first "?" URL-encoded (the "?" stays).
std::string EncodeQuery(const std::string& url) {
    const size_t question = url.find('?');
    if (question == std::string::npos) return url;
    return url.substr(0, question + 1) + UrlEncode(url.substr(question + 1));
}

void ReportWithPosition(const char16_t* message) {
    ShowErrorPopup(false, GetLocalizedText(message), ExecutionPositionText(), "");
}

}  // namespace

std::string CompileDownloadedText(const std::string& text, int mapEventId, int commonEventId, int mapId) {
    return CompileMessageText(mapEventId, commonEventId, mapId, false, false, nullptr, nullptr, false, text,
                              GameEscapeSources());
}

bool CmdDownload(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    const uint32_t encodings = IntArgumentCount(command) >= kEncodingsFromIntArguments
                                   ? static_cast<uint32_t>(IntArg(command, kArgEncodings))
                                   : 0;
    const bool utf8Game = TheBasicSettings.IsUtf8Data() != 0;
    const std::string locale = CurrentLocaleName();
    const int32_t resultVariable = ResultVariable(IntArg(command, kArgResult), self.commonEventId);

    const std::string url = self.CompileText(StringArg(command, kStringUrl), true);
    const std::string target = CompiledTextToSource(self.CompileText(StringArg(command, kStringTarget), true));
    const bool encodeQuery = (encodings & kQueryEncoded) != 0;
    if (resultVariable == kDownloadResultOpenUrl) {
        // The desktop's opener takes UTF-8, so the URL is not put into the code page for it.
        if (!OpenUrlInBrowser(encodeQuery ? EncodeQuery(url) : url))
            ReportWithPosition(
                u"【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。");
        return true;
    }
    if (!IsSafeRelativePath(target)) {
        ReportWithPosition(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
        return true;
    }

    DownloadRequest request;
    request.url = (encodings & kUrlUtf8) != 0 && utf8Game ? url : Utf8ToCodePage(locale, url.c_str());
    if (encodeQuery) request.url = EncodeQuery(request.url);
    request.targetFolder = target;
    request.toStringVariable = (options & kOptionIntoString) != 0;
    request.resultVariable = resultVariable;
    request.waitFlag = (options & kOptionWait) != 0 ? &self.downloadWait : nullptr;
    request.post = (encodings & kPost) != 0 && StringArgumentCount(command) >= kPostFromStrings;
    if (request.post) {
        std::string data = CompiledTextToSource(self.CompileText(StringArg(command, kStringPostData), true));
        if (!((encodings & kPostDataUtf8) != 0 && utf8Game)) data = Utf8ToCodePage(locale, data.c_str());
        request.postData = (encodings & kPostDataEncoded) != 0 ? UrlEncode(data) : data;
    }
    request.convertFromCodePage = !((encodings & kResponseUtf8) != 0 && utf8Game);
    request.playTimeSeconds = CurrentScreenState.playTimeSeconds;
    // The file or the archive's entries may have replaced save files that are cached, also where
    // the archive failed halfway or the request was stopped during it.
    request.filesChanged = [] { ForgetChangedGameFiles(); };
    // Called on the main thread when the request has ended well.
    request.completion = [resultVariable, mapEventId = self.mapEventId, commonEventId = self.commonEventId,
                          mapId = self.mapId](const std::string& text) {
        const std::string compiled = CompileDownloadedText(text, mapEventId, commonEventId, mapId);
        if (resultVariable > 0) SetStringVariable(resultVariable, compiled);
    };
    if (!ActiveDownload.Start(request)) {
        ShowErrorPopup(false, GetLocalizedText(u"前のインターネット接続が未終了です、以下のURLに接続できませんでした"),
                       StringArg(command, kStringUrl), "");
    }
    return true;
}
