// The download service: one HTTP or HTTPS request at a time for the download command, GET or
// POST, the response saved as a file in a folder of the game, unpacked there as a zip archive,
// or handed as text to the completion the command gave.
//
// The request runs on a worker thread, the only thread besides the main one. The main thread
// starts it (Start), looks at it once per frame (Poll) and can stop it (WaitForWorker); it reads
// the progress only through the snapshot that Poll copies, and acts on the result (the
// completion, the error popup, the caller's wait flag) only after the worker has ended. Each request
// has a record of its own that the worker holds, so a worker that is slow to stop never touches
// a later request; and a new request is refused while such a worker still runs.
//
// Paths: the worker uses absolute paths only, worked out on the main thread at the start; the
// process's current folder is never changed. A file appears in the game folder only once it has
// been received whole (a failed or stopped download leaves the old file as it was).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

struct DownloadJob;

// Values of the progress status.
inline constexpr int32_t kDownloadFailed = -1;
inline constexpr int32_t kDownloadRunning = 0;
inline constexpr int32_t kDownloadFinished = 1;

// The total the record holds while the server announced no length; the snapshot shows -1.
inline constexpr int32_t kDownloadUnknownTotal = 100000000;

// Result variables with a meaning of their own: unpack the file as a zip archive (either value),
// or open the URL with the browser instead of downloading (the command's business).
inline constexpr int kDownloadResultUnzip = -2;
inline constexpr int kDownloadResultUnzipToo = -5;
inline constexpr int kDownloadResultOpenUrl = -4;

// What a response text may hold at most; a longer one fails the request.
inline constexpr size_t kDownloadTextLimit = 64u << 20;

// The user agent the requests send.
inline constexpr const char* kDownloadUserAgent = "ZELK RPG EDITOR";

// The progress as the system variables read it.
struct DownloadProgress {
    int32_t received = 0;        // bytes
    int32_t total = 0;           // bytes the server announced; -1 when it announced none
    int32_t bytesPerSecond = 0;
    int32_t elapsedSeconds = 0;
    int32_t remainingSeconds = 0;
    int32_t status = 0;          // kDownloadFailed, kDownloadRunning or kDownloadFinished
};

// Item 0 to 5 of the progress (received, total, rate, seconds connected, seconds left, state), as
// the system variables number them; 0 for any other item.
int32_t DownloadProgressItem(const DownloadProgress& progress, int item);

struct DownloadRequest {
    std::string url;
    // Relative to the game folder, or beginning with "<<MYGAMES>>". With a trailing "/" or "\"
    // it is the folder that receives the file under the URL's file name; without one its last
    // component names the file itself (only the folders before it are made).
    std::string targetFolder;
    // The command's "into a string variable" option.
    bool toStringVariable = false;
    // A VariableNumber: above 0 the response text is kept for `completion`; kDownloadResultUnzip
    // or kDownloadResultUnzipToo unpack the file as a zip archive into the target folder.
    int resultVariable = 0;
    // Set to 1 at the start and to 0 when the request ends (null: the caller does not wait). It
    // is only ever touched on the main thread; an owner that goes away while it waits must call
    // Download::ForgetWaitFlag first.
    int* waitFlag = nullptr;
    bool post = false;
    // The body; "<<CONTENT>>type<<CONTENT_END>>body" names the content type as well.
    std::string postData;
    // The response text is in the game's code page (converted to UTF-8 before it is stored).
    bool convertFromCodePage = false;
    // The play time (seconds) at the request: the politeness waits count the recent starts by it.
    int32_t playTimeSeconds = 0;
    // Called by Poll, on the main thread, once the request has ended well, with the response text
    // (empty unless `resultVariable` is above 0); null: nothing more to do.
    std::function<void(const std::string& text)> completion;
    // Called on the main thread once the request has ended, well or not, or was stopped, when it
    // put any file in place (the response, or an entry of the archive: an archive that fails
    // halfway has replaced the files of the entries before), before the completion or the
    // failure's report; null: nothing to do.
    std::function<void()> filesChanged;
};

class Download {
public:
    Download();
    // Stops a worker that still runs and waits for it.
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // Starts a request. False only while a request is in progress (or a stopped worker has not
    // ended yet): nothing else happens then. True otherwise, also when the request was refused
    // and reported (the caller's wait flag is then clear again).
    bool Start(const DownloadRequest& request);
    // Every frame: copies the progress snapshot and the HTTP status; once the worker has ended,
    // hands the result text to the request's completion or shows the failure's report, and clears
    // the caller's wait flag.
    void Poll();
    // Stops a request in progress (the reset hotkey, system variable 48 set to -1, shut-down):
    // waits a moment for the worker, drops the request without a result and sets the snapshot's
    // status to failed. A worker that does not end in time goes on stopping on its own.
    void WaitForWorker();
    // Forgets the wait flag when it is the one a request in progress would clear.
    void ForgetWaitFlag(const int* flag);
    // The owner of the wait flag `from` moved to `to`: the request clears `to` instead.
    void MoveWaitFlag(const int* from, int* to);
    // Whether a request is in progress.
    bool Busy() const { return busy != 0; }

    // The progress as of the last Poll (read by the system variables).
    DownloadProgress snapshot;
    // The HTTP status of the last request (-1 while a request has no response; system variable).
    int lastHttpStatus = 0;
    // Play-time seconds of the latest request starts, newest first (the politeness waits).
    std::array<int32_t, 6> startHistory;
    // What a response text may hold at most (tests use a small limit).
    size_t textLimit = kDownloadTextLimit;

private:
    // Reports (when any text is not empty) and ends the request without a result.
    void Finish(const std::string& message, const std::string& detail, const std::string& location);
    // Joins a stopped worker that has ended meanwhile, waiting for it up to `waitMs`. True when
    // no stopped worker is left.
    bool ReapStoppedWorker(int waitMs);
    // Once the worker of `ended` has ended: tells the request's filesChanged when it wrote a file.
    static void NoteFilesWritten(DownloadJob& ended);
    void ClearWaitFlag();
    void CopySnapshot();

    uint8_t busy = 0;
    int* waitFlag = nullptr;
    std::function<void(const std::string& text)> completion;
    // The record of the request in progress or of the last one, shared with its worker.
    std::shared_ptr<DownloadJob> job;
    std::thread worker;
    // A worker asked to stop that had not ended when WaitForWorker gave up on it.
    std::shared_ptr<DownloadJob> stoppingJob;
    std::thread stoppingWorker;
    // The progress of the last request once its record is gone.
    DownloadProgress lastProgress;
};

// The one download service.
extern Download ActiveDownload;

// Opens the URL with the desktop's browser. False, and nothing is opened, unless the URL starts
// with "http://" or "https://".
bool OpenUrlInBrowser(const std::string& url);
