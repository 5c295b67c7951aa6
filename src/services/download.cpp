#include "services/download.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/basic_settings.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "platform/associated_program.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/http.h"
#include "services/game_ini.h"
#include "services/zip_extract.h"

Download ActiveDownload;

namespace {

// Requests to these hosts (the system's own web sites) are refused: games must not load them.
constexpr std::array<const char*, 3> kDeniedHosts = {"zelk-rpg.example", "zelk-editor.example",
                                                     "zelk-games.example"};
// URLs that never wait for politeness.
constexpr std::array<const char*, 4> kLocalhostPrefixes = {"http://localhost:", "https://localhost:",
                                                           "http://localhost/", "https://localhost/"};
// Politeness: a start that follows other starts within this many seconds of play time waits
// before it connects and again after the last byte, the longer the more such starts there were.
// The history keeps the newest start first; the third previous start is not consulted.
constexpr int32_t kRecentStartSeconds = 30;
constexpr int32_t kNoStart = -100;
struct PolitenessStep {
    size_t previousStart;  // index into the start history
    int startWaitMs;
    int endWaitMs;
};
constexpr std::array<PolitenessStep, 4> kPoliteness = {{{1, 200, 100}, {2, 200, 100}, {4, 1000, 300}, {5, 1000, 400}}};
// Every request waits this long once the response has begun, and (unless localhost) this long
// after the last byte before the result is used.
constexpr int kAfterResponseWaitMs = 500;
constexpr int kAfterLastByteWaitMs = 900;
// How long a stop waits for the worker to end.
constexpr auto kWorkerStopWait = std::chrono::milliseconds(300);
// The worker's waits look at the stop flag this often.
constexpr int kWaitSliceMs = 10;
constexpr int64_t kMicrosPerMs = 1000;

// The one status a request accepts.
constexpr int kHttpOk = 200;
// POST data that names its content type: "<<CONTENT>>type<<CONTENT_END>>body".
constexpr const char* kContentMarker = "<<CONTENT>>";
constexpr const char* kContentEndMarker = "<<CONTENT_END>>";
constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";
// The name a URL whose path ends in "/" is saved under.
constexpr const char* kIndexFileName = "index.htm";
// An archive is received under its file name with this suffix, then unpacked and removed.
constexpr const char* kArchiveSuffix = "_tmp";
// The copy-failure text is the same in every language.
constexpr const char* kCopyFailureText =
    "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。";

enum class DownloadMode { File, Text, Unzip };

bool ContainsDeniedHost(const std::string& url) {
    std::string folded = url;
    for (char& c : folded) c = platform::FoldAscii(c);
    for (const char* host : kDeniedHosts)
        if (folded.find(host) != std::string::npos) return true;
    return false;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Text for a message: URLs and names may still be in the game's code page.
std::string ShownText(const std::string& text, const std::string& localeName) {
    return IsValidUtf8(text.c_str()) ? text : CodePageToUtf8(text.c_str(), nullptr, localeName);
}

// The file name of a URL without its query: the text after its last "/" (looked for from the
// end down to the second character); "index.htm" when that text is empty; "" without a "/".
std::string FileNameOfUrl(const std::string& url) {
    for (size_t i = url.size(); i-- > 1;) {
        if (url[i] != '/') continue;
        const std::string name = url.substr(i + 1);
        return name.empty() ? kIndexFileName : name;
    }
    return "";
}

// A name that stays inside the folder it is put in.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string::npos &&
           name.find('/') == std::string::npos;
}

// The content type and body that the POST data asks for.
void SplitPostData(const std::string& data, std::string& contentType, std::string& body) {
    const size_t open = data.find(kContentMarker);
    const size_t close = open == std::string::npos ? std::string::npos
                                                   : data.find(kContentEndMarker, open + std::strlen(kContentMarker));
    if (close == std::string::npos) {
        contentType = kDefaultContentType;
        body = data;
        return;
    }
    const size_t typeStart = open + std::strlen(kContentMarker);
    contentType = data.substr(typeStart, close - typeStart);
    body = data.substr(close + std::strlen(kContentEndMarker));
}

// Where a request puts what it receives, as absolute paths with the real spelling of the
// folders that exist; once the write guard has checked them, the real paths it checked.
struct TargetPaths {
    std::string folder;       // made before the request (holds the file in file mode)
    std::string file;         // file mode: the file written
    std::string unzipFolder;  // unzip mode: the folder the entries go into
    std::string archive;      // unzip mode: where the archive is received
};

TargetPaths MakeTargetPaths(const std::string& targetFolder, const std::string& fileName) {
    const std::string& title = TheBasicSettings.GameTitle();
    // The game folder, or the game's folder below the Documents folder.
    const bool myGames = ExpandMyGamesPath(targetFolder, title, 4) == "1";
    const std::string base =
        platform::ResolveGamePath(myGames ? ExpandMyGamesPath(targetFolder, title, 1) : BasePath) + "/";
    std::string relative = ExpandMyGamesPath(targetFolder, title, 2);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // With a trailing separator the whole target is a folder; without one its last component is
    // the file's name.
    const bool namesFolder = relative.empty() || relative.back() == '/';
    const size_t lastSlash = relative.rfind('/');
    std::string folderPart;
    if (namesFolder) folderPart = relative;
    else if (lastSlash != std::string::npos) folderPart = relative.substr(0, lastSlash);
    TargetPaths paths;
    paths.folder = platform::ResolveGamePath(base + folderPart);
    paths.file = platform::ResolveGamePath(namesFolder ? paths.folder + "/" + fileName : base + relative);
    paths.unzipFolder = platform::ResolveGamePath(base + relative) + "/";
    paths.archive = base + fileName + kArchiveSuffix;
    return paths;
}

}  // namespace

// One request: what the worker needs, fixed at the start, and what it reports back. The worker
// and the service share it; the worker writes the progress and, before it ends, the results.
struct DownloadJob {
    platform::HttpRequest http;
    DownloadMode mode = DownloadMode::File;
    // The response is also kept as text (a result variable above 0).
    bool wantText = false;
    size_t textLimit = kDownloadTextLimit;
    bool convertFromCodePage = false;
    std::string localeName;
    std::string shownUrl;
    std::string shownFileName;
    TargetPaths paths;
    // Where the worker may write (zip entries are checked against it one by one).
    WriteArea writeArea;
    int endWaitMs = 0;
    int32_t startTime = 0;

    std::atomic<int32_t> status{kDownloadRunning};
    std::atomic<int32_t> received{0};
    std::atomic<int32_t> total{0};
    std::atomic<int32_t> bytesPerSecond{0};
    std::atomic<int32_t> elapsedSeconds{0};
    std::atomic<int32_t> remainingSeconds{0};
    std::atomic<int> httpStatus{-1};
    std::atomic<bool> stop{false};
    // Set by the worker once it has put a file in place, whatever the request's outcome.
    std::atomic<bool> wroteFile{false};
    // The request's filesChanged: only ever called on the main thread, after the worker ended.
    std::function<void()> filesChanged;

    // Valid once the worker has ended.
    std::string message;
    std::string detail;
    std::string text;

    void MarkEnded() {
        std::lock_guard lock(endMutex);
        ended = true;
        endSignal.notify_all();
    }
    bool Ended() {
        std::lock_guard lock(endMutex);
        return ended;
    }
    bool WaitEnded(std::chrono::milliseconds limit) {
        std::unique_lock lock(endMutex);
        return endSignal.wait_for(lock, limit, [this] { return ended; });
    }

    DownloadProgress Progress() const {
        return {received.load(), total.load(), bytesPerSecond.load(), elapsedSeconds.load(), remainingSeconds.load(),
                status.load()};
    }

private:
    std::mutex endMutex;
    std::condition_variable endSignal;
    bool ended = false;
};

namespace {

// Waits on the game's clock; false when a stop was asked for meanwhile.
bool WaitUnlessStopped(const DownloadJob& job, int ms) {
    for (int left = ms; left > 0 && !job.stop.load(); left -= kWaitSliceMs)
        platform::CurrentClock().Sleep(std::min(left, kWaitSliceMs) * kMicrosPerMs);
    return !job.stop.load();
}

void Fail(DownloadJob& job, std::string message, std::string detail) {
    job.message = std::move(message);
    job.detail = std::move(detail);
    job.status = kDownloadFailed;
}

std::string InterruptedText(const DownloadJob& job) {
    return platform::FormatText(GetLocalizedText(u"ファイル %s のダウンロードが途中中断されてしまいました"),
                                job.shownFileName.c_str());
}

// Takes the response as it arrives: into the staged file and, when asked, into the text.
class JobReceiver final : public platform::HttpReceiver {
public:
    JobReceiver(DownloadJob& job, platform::StagedFile* file) : job_(job), file_(file) {}

    bool OnResponse(int status, int64_t contentLength) override {
        if (status != kHttpOk) return false;
        // C's atoi saturates; so does the record.
        job_.total = contentLength < 0 ? kDownloadUnknownTotal
                                       : static_cast<int32_t>(std::min<int64_t>(contentLength, INT32_MAX));
        job_.received = 0;
        job_.status = kDownloadRunning;
        return WaitUnlessStopped(job_, kAfterResponseWaitMs);
    }

    bool OnData(const char* data, size_t size) override {
        if (job_.stop.load()) return false;
        // The counters are 32-bit: a larger response fails instead of wrapping them.
        const int64_t received = static_cast<int64_t>(job_.received.load()) + static_cast<int64_t>(size);
        if (received > INT32_MAX || (job_.wantText && text_.size() + size > job_.textLimit)) {
            overflow_ = true;
            return false;
        }
        job_.received = static_cast<int32_t>(received);
        // Unsigned difference: the tick wraps.
        const int32_t elapsedMs = static_cast<int32_t>(static_cast<uint32_t>(platform::GetTickMs()) -
                                                       static_cast<uint32_t>(job_.startTime));
        job_.elapsedSeconds = elapsedMs / 1000;
        const int32_t rate = static_cast<int32_t>(received / std::max(1, job_.elapsedSeconds.load()));
        job_.bytesPerSecond = rate;
        const int32_t total = job_.total.load();
        if (total != kDownloadUnknownTotal) job_.remainingSeconds = (total - job_.received.load()) / std::max(1, rate);
        if (job_.wantText) text_.append(data, size);
        if (file_ != nullptr && !file_->Write(data, size)) {
            overflow_ = true;
            return false;
        }
        return true;
    }

    // The response ended early for a reason of ours: too long, or the disk would not take it.
    bool Overflowed() const { return overflow_; }
    std::string TakeText() { return std::move(text_); }

private:
    DownloadJob& job_;
    platform::StagedFile* file_;
    std::string text_;
    bool overflow_ = false;
};

// The worker: makes the folders, receives the response and puts it in place. Ends with the
// status set to finished or failed, or untouched when it was stopped.
void RunJob(DownloadJob& job) {
    // A folder that cannot be made shows as the staged file that cannot be created.
    platform::MakeFolders(job.paths.folder);
    platform::StagedFile staged;
    if (job.mode != DownloadMode::Text) {
        const std::string& stagedTarget = job.mode == DownloadMode::File ? job.paths.file : job.paths.archive;
        if (!staged.Open(stagedTarget)) {
            Fail(job, GetLocalizedText(u"ネット接続エラー：一時ファイルが作成できませんでした"), stagedTarget);
            return;
        }
    }
    JobReceiver receiver(job, job.mode == DownloadMode::Text ? nullptr : &staged);
    const platform::HttpResult result = platform::HttpTransfer(job.http, receiver, &job.stop);
    job.httpStatus = result.status;
    if (job.stop.load()) return;
    switch (result.outcome) {
        case platform::HttpOutcome::Complete: break;
        case platform::HttpOutcome::Stopped: return;
        case platform::HttpOutcome::NoSession:
            Fail(job,
                 platform::FormatText(GetLocalizedText(u"ファイル %s のダウンロードに失敗しました"),
                                      job.shownFileName.c_str()),
                 job.shownUrl);
            return;
        case platform::HttpOutcome::NoResponse:
            // No connection, no answer or a certificate refused: only the status tells.
            Fail(job, "", "");
            return;
        case platform::HttpOutcome::Refused:
        case platform::HttpOutcome::Broken:
            // A status other than 200 fails silently, a body cut short with a report.
            if (receiver.Overflowed() || (result.outcome == platform::HttpOutcome::Broken && result.status == kHttpOk))
                Fail(job, InterruptedText(job), "");
            else
                Fail(job, "", "");
            return;
    }
    if (job.stop.load() || !WaitUnlessStopped(job, job.endWaitMs)) return;

    if (job.wantText) {
        std::string text = receiver.TakeText();
        // The text ends at its first NUL, as a C string does.
        text.resize(std::strlen(text.c_str()));
        job.text = job.convertFromCodePage ? CodePageToUtf8(text.c_str(), nullptr, job.localeName) : std::move(text);
    }
    switch (job.mode) {
        case DownloadMode::Text: break;
        case DownloadMode::Unzip:
            if (!staged.Close()) {
                Fail(job, InterruptedText(job), "");
                return;
            }
            if (!ExtractZipArchive(
                    staged.Path(), job.paths.unzipFolder, &job.stop, ZipUnpackLimits{},
                    [&job](const std::string& real) { return job.writeArea.Allows(real); }, &job.wroteFile)) {
                if (job.stop.load()) return;
                Fail(job, GetLocalizedText(u"解凍を失敗しました。"), job.shownFileName);
                return;
            }
            break;
        case DownloadMode::File:
            if (!staged.Commit()) {
                Fail(job, kCopyFailureText, job.paths.file);
                return;
            }
            job.wroteFile = true;
            break;
    }
    job.status = kDownloadFinished;
}

void WorkerMain(std::shared_ptr<DownloadJob> job) {
    RunJob(*job);
    job->MarkEnded();
}

}  // namespace

Download::Download() { startHistory.fill(kNoStart); }

Download::~Download() {
    if (job) job->stop = true;
    if (stoppingJob) stoppingJob->stop = true;
    if (worker.joinable()) worker.join();
    if (stoppingWorker.joinable()) stoppingWorker.join();
}

bool Download::ReapStoppedWorker(int waitMs) {
    if (!stoppingWorker.joinable()) return true;
    if (!stoppingJob->WaitEnded(std::chrono::milliseconds(waitMs))) return false;
    stoppingWorker.join();
    NoteFilesWritten(*stoppingJob);
    stoppingJob.reset();
    return true;
}

void Download::NoteFilesWritten(DownloadJob& ended) {
    platform::ForgetGamePathCache();
    std::function<void()> changed = std::move(ended.filesChanged);
    ended.filesChanged = nullptr;
    if (changed && ended.wroteFile.load()) changed();
}

void Download::ClearWaitFlag() {
    if (waitFlag != nullptr) *waitFlag = 0;
    waitFlag = nullptr;
}

void Download::ForgetWaitFlag(const int* flag) {
    if (flag != nullptr && flag == waitFlag) waitFlag = nullptr;
}

void Download::MoveWaitFlag(const int* from, int* to) {
    if (from != nullptr && from == waitFlag) waitFlag = to;
}

void Download::CopySnapshot() {
    if (job) lastProgress = job->Progress();
    snapshot = lastProgress;
    if (snapshot.total == kDownloadUnknownTotal) snapshot.total = -1;
}

void Download::Finish(const std::string& message, const std::string& detail, const std::string& location) {
    // The record goes with its worker; a staged file it left is already removed.
    job.reset();
    completion = nullptr;
    lastProgress.total = kDownloadFailed;
    lastProgress.received = kDownloadFailed;
    lastProgress.status = kDownloadFailed;
    CopySnapshot();
    busy = 0;
    ClearWaitFlag();
    if (!message.empty() || !detail.empty() || !location.empty()) ShowErrorPopup(false, message, detail, location);
}

bool Download::Start(const DownloadRequest& request) {
    if (busy != 0) return false;
    // One worker at a time: one that was told to stop must have ended first.
    if (!ReapStoppedWorker(static_cast<int>(kWorkerStopWait.count()))) return false;
    busy = 1;
    waitFlag = request.waitFlag;
    if (waitFlag != nullptr) *waitFlag = 1;
    completion = request.completion;
    const std::string localeName = CurrentLocaleName();
    const std::string& url = request.url;
    const std::string urlLine = platform::FormatText("URL : %s", ShownText(url, localeName).c_str());

    if (ContainsDeniedHost(url)) {
        Finish(GetLocalizedText(u"公式サイトのURLには接続できません"), urlLine, ExecutionPositionText());
        return true;
    }
    bool isLocalhost = false;
    for (const char* prefix : kLocalhostPrefixes) isLocalhost = isLocalhost || StartsWith(url, prefix);

    // Outside the game folder: a drive, a parent step, or (here) an absolute path.
    const std::string& target = request.targetFolder;
    if (target.find(':') != std::string::npos || target.find("..") != std::string::npos ||
        (!target.empty() && (target[0] == '/' || target[0] == '\\'))) {
        if (TestPlay != 0) {
            Finish(GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                   GetLocalizedText(
                       u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                   ExecutionPositionText());
        } else {
            Finish("", "", "");
        }
        return true;
    }
    const std::string fileName = ShownText(FileNameOfUrl(url.substr(0, url.find('?'))), localeName);
    // A name that would leave its folder is no more a file name than an empty one.
    if (!IsPlainFileName(fileName)) {
        Finish(GetLocalizedText(u"URLにファイル名が指定されていません"), urlLine, "");
        return true;
    }

    auto next = std::make_shared<DownloadJob>();
    next->mode = request.resultVariable == kDownloadResultUnzip || request.resultVariable == kDownloadResultUnzipToo
                     ? DownloadMode::Unzip
                     : (request.toStringVariable ? DownloadMode::Text : DownloadMode::File);
    next->wantText = request.resultVariable > 0;
    next->textLimit = textLimit;
    next->convertFromCodePage = request.convertFromCodePage;
    next->localeName = localeName;
    next->shownUrl = ShownText(url, localeName);
    next->shownFileName = fileName;
    next->paths = MakeTargetPaths(target, fileName);
    // Nothing goes into the data folder (but its download folder) or over its archive.
    next->writeArea = CurrentWriteArea(true);
    TargetPaths& paths = next->paths;
    std::vector<std::string*> written = {&paths.folder};
    if (next->mode == DownloadMode::File) written.push_back(&paths.file);
    if (next->mode == DownloadMode::Unzip) written.insert(written.end(), {&paths.unzipFolder, &paths.archive});
    for (std::string* path : written) {
        WriteCheck check = next->writeArea.Check(*path);
        if (!check.Allowed()) {
            Finish("", "", "");
            ReportRefusedWrite(target, ExecutionPositionText(), false, check.verdict);
            return true;
        }
        // The worker writes where the guard looked, through no link.
        *path = std::move(check.real);
    }
    next->http.url = url;
    next->http.userAgent = kDownloadUserAgent;
    next->http.post = request.post;
    if (request.post) SplitPostData(request.postData, next->http.contentType, next->http.body);
    if (Proxy == "NO") {
        next->http.proxyMode = platform::HttpProxyMode::Direct;
    } else if (!Proxy.empty()) {
        next->http.proxyMode = platform::HttpProxyMode::Explicit;
        next->http.proxy = Proxy + ":" + ProxyPort;
    }
    next->filesChanged = request.filesChanged;
    next->startTime = platform::GetTickMs();

    // Politeness: the more requests started within the last half minute of play, the longer
    // this one waits before it connects and after its last byte.
    const int32_t now = request.playTimeSeconds;
    std::copy_backward(startHistory.begin(), startHistory.end() - 1, startHistory.end());
    startHistory[0] = now;
    int startWaitMs = 0;
    int endWaitMs = kAfterLastByteWaitMs;
    for (const PolitenessStep& step : kPoliteness) {
        if (startHistory[step.previousStart] < now - kRecentStartSeconds) continue;
        startWaitMs += step.startWaitMs;
        endWaitMs += step.endWaitMs;
    }
    next->endWaitMs = isLocalhost ? 0 : endWaitMs;
    if (!isLocalhost && startWaitMs > 0) platform::CurrentClock().Sleep(startWaitMs * kMicrosPerMs);

    job = std::move(next);
    lastProgress = job->Progress();
    worker = std::thread(WorkerMain, job);
    return true;
}

void Download::Poll() {
    ReapStoppedWorker(0);
    CopySnapshot();
    if (busy == 0 || !job) return;
    lastHttpStatus = job->httpStatus.load();
    if (!job->Ended()) return;
    worker.join();
    NoteFilesWritten(*job);
    if (job->status.load() != kDownloadFinished) {
        const std::string message = job->message;
        const std::string detail = job->detail;
        Finish(message, detail, "");
        return;
    }
    // The completion runs here, on the main thread: what it does with the text (the command
    // compiles it into a variable) may use everything the main thread owns.
    std::function<void(const std::string&)> done = std::move(completion);
    completion = nullptr;
    if (done) done(job->text);
    busy = 0;
    ClearWaitFlag();
}

void Download::WaitForWorker() {
    if (busy == 0) return;
    if (worker.joinable()) {
        job->stop = true;
        if (job->WaitEnded(kWorkerStopWait)) {
            worker.join();
            NoteFilesWritten(*job);
        } else {
            stoppingJob = job;
            stoppingWorker = std::move(worker);
        }
    }
    Finish("", "", "");
}

bool OpenUrlInBrowser(const std::string& url) {
    if (!StartsWith(url, "http://") && !StartsWith(url, "https://")) return false;
    platform::OpenWithAssociatedProgram(url);
    return true;
}

int32_t DownloadProgressItem(const DownloadProgress& progress, int item) {
    switch (item) {
        case 0:
            return progress.received;
        case 1:
            return progress.total;
        case 2:
            return progress.bytesPerSecond;
        case 3:
            return progress.elapsedSeconds;
        case 4:
            return progress.remainingSeconds;
        case 5:
            return progress.status;
        default:
            return 0;
    }
}
