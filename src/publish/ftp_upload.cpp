/*
 * Publishes an exported page and its image folder over FTP with libcurl, and holds the account
 * dialog logic. FtpSession wraps one easy handle: Connect checks the account and logs in, Command
 * sends one raw command, StoreFile uploads into the tracked current directory cwd_, and Abort,
 * callable from another thread, shuts down every socket the callbacks recorded. UploadPage
 * connects, makes sure of the target directory, runs UploadWorker on its own thread and lets the
 * view drain the UploadUpdateQueue until Finished arrives. Every failing call leaves its text in
 * lastError_ and sets lastRefused_ when the server, not the connection, said no.
 */
#include "publish/ftp_upload.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "model/conversions.h"
#include "photos/page_images.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

namespace fs = std::filesystem;

namespace {

std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A CR or LF would end the FTP command early and let the rest pass as a new one.
bool HasLineBreak(const std::string& text) {
    using namespace std::string_view_literals;
    // The "sv" literal keeps the NUL, so the set holds three characters, not two.
    return text.find_first_of("\r\n\0"sv) != std::string::npos;
}

// libcurl's global setup runs once for the whole program, even when sessions are created from
// several threads.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Case is ignored: "Page.HTML" is sent as text, and a name without an extension as binary.
FtpTransferMode TransferModeFor(const std::string& fileName) {
    const std::string ext = LowerAscii(fs::path(fileName).extension().string());
    for (const char* text : {".htm", ".html", ".css", ".js", ".gpx"}) {
        if (ext == text) return FtpTransferMode::Text;
    }
    return FtpTransferMode::Binary;
}

// ---------------------------------------------------------------------------
// FtpSession

struct FtpSession::Impl {
    // Replaced by Quit with a fresh handle; the callbacks receive this Impl as their data pointer.
    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Set by Abort on another thread and read by every callback.
    std::atomic<bool> aborted{false};
    // Every socket libcurl has open, so that Abort can shut them down.
    std::mutex socketMutex;
    // Guarded by socketMutex, since libcurl changes it on the transfer thread while Abort reads
    // it.
    std::set<curl_socket_t> sockets;
    // The file StoreFile is sending; Read draws from it and it is null between uploads.
    std::FILE* upload = nullptr;

    static curl_socket_t OpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
        auto* impl = static_cast<Impl*>(self);
        // After Abort no new connection can open, so a pending connect fails at once.
        if (impl->aborted) return CURL_SOCKET_BAD;
        // SOCK_CLOEXEC keeps the socket from being inherited by programs started later.
        const curl_socket_t s = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (s != CURL_SOCKET_BAD) {
            std::lock_guard lock(impl->socketMutex);
            impl->sockets.insert(s);
        }
        return s;
    }
    // Sockets accepted in active mode do not pass OpenSocket.
    static int SocketOptions(void* self, curl_socket_t s, curlsocktype purpose) {
        auto* impl = static_cast<Impl*>(self);
        // Only accepted data connections are added here; all others were added when OpenSocket
        // made them.
        if (purpose == CURLSOCKTYPE_ACCEPT) {
            std::lock_guard lock(impl->socketMutex);
            impl->sockets.insert(s);
        }
        return CURL_SOCKOPT_OK;
    }
    static int CloseSocket(void* self, curl_socket_t s) {
        auto* impl = static_cast<Impl*>(self);
        // Closed under the lock so that Abort never shuts down a reused descriptor.
        std::lock_guard lock(impl->socketMutex);
        // Erased before close, so a descriptor number the system hands out again is never in the
        // set.
        impl->sockets.erase(s);
        return close(s);
    }
    // A non-zero return makes libcurl abort the transfer, so a raised flag ends even a transfer
    // stalled in no callback.
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Impl*>(self)->aborted ? 1 : 0;
    }
    static size_t Read(char* buffer, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        // Aborting from here ends an upload between blocks.
        if (impl->aborted) return CURL_READFUNC_ABORT;
        const size_t got = std::fread(buffer, size, count, impl->upload);
        // Zero without a read error means end of file and finishes the upload normally.
        if (got == 0 && std::ferror(impl->upload)) return CURL_READFUNC_ABORT;
        return got;
    }

    // Called by the constructor and by Quit; every option that points at this Impl is set again on
    // each new handle.
    void NewHandle() {
        easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        // Keeps libcurl from using signals for its timeouts, since transfers run on a worker
        // thread.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // TB_CURL_VERBOSE=1 prints the FTP dialogue to stderr, for diagnosing a server.
        if (std::getenv("TB_CURL_VERBOSE")) curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Impl::OpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Impl::SocketOptions);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::CloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        // Progress callbacks are off by default; turning them on lets Progress poll the abort flag
        // during transfers.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::Read);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        // Every command carries a full path: the server's current directory never matters.
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    }
};

// The handle is made at construction, so a session can connect without further setup.
FtpSession::FtpSession(FtpSessionOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    InitCurlOnce();
    impl_->NewHandle();
}

FtpSession::~FtpSession() {
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
}

// The flag goes first so that no new socket opens; shutdown rather than close wakes blocked reads
// and writes while libcurl still owns and closes the descriptors.
void FtpSession::Abort() {
    impl_->aborted = true;
    std::lock_guard lock(impl_->socketMutex);
    for (curl_socket_t s : impl_->sockets)
        shutdown(s, SHUT_RDWR);
}

// Clears the last failure, then runs the request the caller set up; once aborted every call fails
// until Quit makes a new handle.
bool FtpSession::Perform() {
    lastError_.clear();
    lastRefused_ = false;
    if (impl_->aborted) {
        lastError_ = "connection broken off";
        return false;
    }
    impl_->errorBuffer[0] = '\0';
    const CURLcode code = curl_easy_perform(impl_->easy);
    // Adds the new connections libcurl made for this request, so connections_ counts reconnects
    // over the session's life.
    long connects = 0;
    if (curl_easy_getinfo(impl_->easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        connections_ += connects;
    if (code == CURLE_OK) return true;
    // Prefers libcurl's detailed text and falls back to the generic text for the code.
    lastError_ = impl_->errorBuffer[0] ? impl_->errorBuffer : curl_easy_strerror(code);
    // These codes mean the server answered and said no; other failures count as connection
    // trouble, and UploadPage chooses its message by this.
    lastRefused_ = code == CURLE_QUOTE_ERROR || code == CURLE_UPLOAD_FAILED ||
                   code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_REMOTE_FILE_NOT_FOUND;
    return false;
}

bool FtpSession::Connect(const TFtpAccount& account) {
    if (connected_) Quit();
    const std::string& host = account.Host;
    // Rejects host characters that would change the URL's meaning (the view's length 9 includes
    // the NUL), line breaks in user or password, and ports outside 1 to 65535.
    if (host.empty() || host.find_first_of(std::string_view("/?#@ \t\r\n\0", 9)) != std::string::npos ||
        HasLineBreak(account.User) || HasLineBreak(account.Password) || account.Port < 1 ||
        account.Port > 65535) {
        lastError_ = "invalid account";
        lastRefused_ = false;
        return false;
    }
    const bool ipv6 = host.find(':') != std::string::npos && host.front() != '[';
    baseUrl_ = "ftp://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(account.Port) + "/";

    CURL* e = impl_->easy;
    curl_easy_setopt(e, CURLOPT_USERNAME, account.User.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, account.Password.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    // Clamped to at least 1; a transfer slower than one byte per second for that many seconds is
    // ended, and a reply must arrive within the same limit.
    const long idle = std::max<long>(1, static_cast<long>(options_.idleTimeout.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idle);
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, idle);
    // Active mode: the server connects back to the address of our control connection.
    curl_easy_setopt(e, CURLOPT_FTPPORT, account.Passive ? nullptr : "-");
    // With UseTLS both control and data connections must be encrypted; without it none are.
    curl_easy_setopt(e, CURLOPT_USE_SSL,
                     static_cast<long>(account.UseTLS ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(e, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_URL, baseUrl_.c_str());
    // Clears what an earlier StoreFile or Command left on the handle: no upload, no body, no extra
    // commands.
    curl_easy_setopt(e, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(e, CURLOPT_QUOTE, nullptr);
    // Without a body the request on the base URL logs in and transfers nothing, so success proves
    // host and credentials.
    if (!Perform()) return false;
    const char* entry = nullptr;
    curl_easy_getinfo(e, CURLINFO_FTP_ENTRY_PATH, &entry);
    // The entry path is the directory the server reported after login; none or a relative one
    // gives "/".
    cwd_ = entry && entry[0] == '/' ? entry : "/";
    cwd_ = Resolve(cwd_);
    connected_ = true;
    return true;
}

// Joins a relative dir onto cwd_ and collapses repeated slashes: cwd_ "/www" with "img/" gives
// "/www/img/", then "/www/img"; ".." segments are kept as written.
std::string FtpSession::Resolve(const std::string& dir) const {
    std::string joined = !dir.empty() && dir.front() == '/' ? dir : cwd_ + "/" + dir;
    std::string out;
    for (char c : joined) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    // Drops a trailing slash except on the root, so "/" stays "/".
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out.empty() ? "/" : out;
}

std::string FtpSession::UrlFor(const std::string& absolutePath) const {
    // "%2F" keeps the path absolute; each segment is escaped on its own.
    std::string url = baseUrl_ + "%2F";
    // Starts after the leading slash, since "%2F" already stands for it.
    std::size_t start = 1;
    bool first = true;
    while (start <= absolutePath.size()) {
        std::size_t end = absolutePath.find('/', start);
        if (end == std::string::npos) end = absolutePath.size();
        const std::string segment = absolutePath.substr(start, end - start);
        // Escaping each segment on its own turns blanks, "#" and "?" into escapes while the
        // slashes between segments stay real: "/www/a b.jpg" ends in "%2Fwww/a%20b.jpg".
        char* escaped = curl_easy_escape(impl_->easy, segment.c_str(), static_cast<int>(segment.size()));
        if (!first) url += '/';
        url += escaped ? escaped : "";
        curl_free(escaped);
        first = false;
        start = end + 1;
    }
    return url;
}

bool FtpSession::Command(const std::string& command) {
    // An unconnected session is a connection failure; a command with a line break counts as
    // refused.
    if (!connected_ || HasLineBreak(command)) {
        lastError_ = connected_ ? "invalid name" : "not connected";
        lastRefused_ = connected_;
        return false;
    }
    // "*": a refused command must not end the transfer, or libcurl would drop
    // the connection; the reply code tells how it went.
    curl_slist* list = curl_slist_append(nullptr, ("*" + command).c_str());
    CURL* e = impl_->easy;
    // The command runs before the bodiless request on the base URL, so nothing else is sent.
    curl_easy_setopt(e, CURLOPT_URL, baseUrl_.c_str());
    curl_easy_setopt(e, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(e, CURLOPT_QUOTE, list);
    bool ok = Perform();
    // The handle drops the list before it is freed, so no later request can reach it.
    curl_easy_setopt(e, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(list);
    long reply = 0;
    // With "*" the transfer succeeds even when the command was refused, so the last reply code
    // decides: 550, for example, gives "the server answered 550".
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply);
    if (ok && reply / 100 != 2) {
        ok = false;
        lastRefused_ = true;
        lastError_ = "the server answered " + std::to_string(reply);
    }
    return ok;
}

// The directory is tracked in cwd_ because libcurl is told never to change it; cwd_ changes only
// after the server accepts CWD.
bool FtpSession::ChangeDirectory(const std::string& dir) {
    const std::string target = Resolve(dir);
    if (!Command("CWD " + target)) return false;
    cwd_ = target;
    return true;
}

// The directory is made at the resolved absolute path; cwd_ stays as it is.
bool FtpSession::MakeDirectory(const std::string& dir) {
    return Command("MKD " + Resolve(dir));
}

bool FtpSession::StoreFile(const std::string& localPath, const std::string& remoteName,
                           FtpTransferMode mode) {
    // remoteName must be one name inside cwd_: empty names, slashes and line breaks are refused
    // before anything is sent.
    if (!connected_ || remoteName.empty() || HasLineBreak(remoteName) ||
        remoteName.find('/') != std::string::npos) {
        lastError_ = connected_ ? "invalid name" : "not connected";
        lastRefused_ = connected_;
        return false;
    }
    std::FILE* file = std::fopen(localPath.c_str(), "rb");
    if (!file) {
        lastError_ = "cannot open " + localPath;
        lastRefused_ = false;
        return false;
    }
    impl_->upload = file;
    // The target is cwd_ joined with the name, in the escaped absolute URL form.
    const std::string url = UrlFor(Resolve(remoteName));
    CURL* e = impl_->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    // Text mode is chosen for the page and script types TransferModeFor lists, binary otherwise.
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, mode == FtpTransferMode::Text ? 1L : 0L);
    std::error_code ec;
    const auto size = fs::file_size(localPath, ec);
    // An unknown size (-1) lets libcurl upload without announcing a length.
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, ec ? curl_off_t{-1} : static_cast<curl_off_t>(size));
    const bool ok = Perform();
    // Restores a non-upload state so later Commands do not try to send the file.
    curl_easy_setopt(e, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t{-1});
    // upload is cleared before the file closes, so Read never reaches a closed file.
    impl_->upload = nullptr;
    std::fclose(file);
    return ok;
}

void FtpSession::Quit() {
    // Cleaning up the handle sends QUIT on a live connection and closes it.
    curl_easy_cleanup(impl_->easy);
    // A new handle also clears the abort flag, so Quit is how a session recovers from Abort.
    impl_->easy = nullptr;
    impl_->aborted = false;
    impl_->NewHandle();
    connected_ = false;
    cwd_ = "/";
}

// The mode follows the local file's extension, not the remote name.
bool UploadFile(FtpSession& session, const std::string& localPath, const std::string& remoteName) {
    return session.StoreFile(localPath, remoteName, TransferModeFor(localPath));
}

// ---------------------------------------------------------------------------
// Update queue and the command-line view

void UploadUpdateQueue::Push(UploadUpdate update) {
    {
        // Callable from the worker thread; notification happens after the lock is released.
        std::lock_guard lock(mutex_);
        // finished_ records that Finished was queued; finishedDelivered_ records that the view
        // received it.
        if (update.kind == UploadUpdate::Kind::Finished) finished_ = true;
        pending_.push_back(std::move(update));
    }
    changed_.notify_all();
}

bool UploadUpdateQueue::Deliver(UploadWaitView& view) {
    std::deque<UploadUpdate> updates;
    {
        std::lock_guard lock(mutex_);
        // Takes every pending update at once, so the view runs without the lock and the worker
        // never waits for it.
        updates.swap(pending_);
    }
    for (const UploadUpdate& u : updates) {
        switch (u.kind) {
            case UploadUpdate::Kind::Message:
                view.SetMessage(u.text);
                break;
            case UploadUpdate::Kind::ErrorLine:
                view.SetErrorLine(u.text);
                break;
            case UploadUpdate::Kind::ProgressRange:
                view.SetProgressRange(u.value);
                break;
            case UploadUpdate::Kind::ProgressPosition:
                view.SetProgressPosition(u.value);
                break;
            case UploadUpdate::Kind::Finished:
                view.SetFinished();
                finishedDelivered_ = true;
                break;
        }
    }
    // Stays true on later calls once Finished has reached the view.
    return finishedDelivered_;
}

void UploadUpdateQueue::WaitForUpdate(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns when an update is pending or the timeout passes, so the caller can check again.
    changed_.wait_for(lock, timeout, [this] { return !pending_.empty(); });
}

bool UploadUpdateQueue::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void StreamUploadWaitView::SetMessage(const std::string& text) {
    // Empty texts, such as the worker's cleared error line, print nothing.
    if (!text.empty()) std::fprintf(out_, "%s\n", text.c_str());
}

void StreamUploadWaitView::SetErrorLine(const std::string& text) {
    if (!text.empty()) std::fprintf(out_, "%s\n", text.c_str());
}

void StreamUploadWaitView::SetProgressPosition(int position) {
    // Positions print as "(3/12)" only after a positive range arrived.
    if (maximum_ > 0) std::fprintf(out_, "(%d/%d)\n", position, maximum_);
}

UploadWaitView::Button StreamUploadWaitView::RunModal(UploadUpdateQueue& updates) {
    // The stream view has no buttons, so it waits until Finished arrives and always answers Ok.
    while (!updates.Deliver(*this))
        updates.WaitForUpdate(std::chrono::milliseconds(200));
    std::fflush(out_);
    return Button::Ok;
}

// ---------------------------------------------------------------------------
// Worker

UploadWorker::UploadWorker(FtpSession& session, std::string pageFile, UploadUpdateQueue& updates)
    : session_(session), pageFile_(std::move(pageFile)), updates_(updates) {}

// Joining here keeps the thread from outliving the references it uses.
UploadWorker::~UploadWorker() {
    Join();
}

void UploadWorker::Start() {
    // The thread uses this object, so the worker must stay in place until joined.
    thread_ = std::thread([this] { Run(); });
}

void UploadWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

// Sends the page first, then the companion folder's regular files into a remote subfolder of the
// current directory; whatever happens, Finished is pushed last.
void UploadWorker::Run() {
    using Kind = UploadUpdate::Kind;
    auto message = [this](std::string text) { updates_.Push({Kind::Message, std::move(text), 0}); };
    auto errorLine = [this](std::string text) { updates_.Push({Kind::ErrorLine, std::move(text), 0}); };

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string pageName = fs::path(pageFile_).filename().string();
    message(Format(Tr("{1} を転送中..."), {pageName}));
    bool allSent = false;
    // A failed page ends the run without the folder, and allSent stays false.
    if (!UploadFile(session_, pageFile_, pageName)) {
        errorLine(Format(Tr("{1} の転送に失敗しました。"), {pageName}));
    } else if (stop_) {
        // Stopped after the page: complete only when there is no folder to send.
        std::error_code ec;
        // Stopping after the page counts as complete only when there was no folder to send.
        allSent = !fs::is_directory(CompanionFolder(pageFile_), ec);
    } else {
        const std::string folder = CompanionFolder(pageFile_);
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            const std::string remoteFolder = ImageFolderName(pageFile_);
            // The result is ignored; a directory that could not be made shows up when changing
            // into it fails.
            session_.MakeDirectory(remoteFolder);  // it may be there already
            // Relative to cwd_, which UploadPage left at the target directory, so images land in a
            // subfolder of it.
            if (!session_.ChangeDirectory(remoteFolder)) {
                errorLine(Tr("ディレクトリの作成に失敗しました。"));
            } else {
                std::vector<fs::path> files;
                for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                    std::error_code typeError;
                    // Only regular files are sent; subfolders and entries whose type cannot be
                    // read are skipped.
                    if (it->is_regular_file(typeError)) files.push_back(it->path());
                }
                // Sorting by path fixes the order, so uploads and progress run the same on every
                // try.
                std::sort(files.begin(), files.end());
                // The range is the number of files, so each finished file advances the bar by one.
                updates_.Push({Kind::ProgressRange, {}, static_cast<int>(files.size())});
                int failures = 0;
                int handled = 0;
                for (const fs::path& file : files) {
                    // A stop is seen only between files; a file being sent finishes first.
                    if (stop_) break;
                    const std::string name = file.filename().string();
                    message(Format(Tr("{1} を転送中..."), {name}));
                    if (!UploadFile(session_, file.string(), name)) {
                        errorLine(Format(Tr("{1} の転送に失敗しました。"), {name}));
                        ++failures;
                    }
                    // Failed files count as handled too, so the bar always reaches the end unless
                    // stopped.
                    updates_.Push({Kind::ProgressPosition, {}, ++handled});
                }
                // A listing that broke off left files behind.
                if (ec) ++failures;
                if (failures > 0) {
                    message(Tr("アップロードは終了しましたが、一部転送に失敗しました。"));
                    errorLine(Format(Tr("アップロードできないファイルが {1} 個ありました。"), {std::to_string(failures)}));
                } else {
                    message(Tr("アップロードは正常に終了しました。"));
                    errorLine("");
                }
                // With 5 files and a stop after 3, handled is 3, so allSent is false even with no
                // failures.
                allSent = failures == 0 && handled == static_cast<int>(files.size());
            }
        } else {
            message(Tr("アップロードは正常に終了しました。"));
            allSent = true;
        }
    }
    // Written before Finished is pushed; UploadPage reads it only after Join.
    allSent_ = allSent;
    updates_.Push({Kind::Finished, {}, 0});
}

// ---------------------------------------------------------------------------
// UploadPage

bool UploadPage(const std::string& pageFile, const TFtpAccount& account, const std::string& targetDir,
                UserInterface& ui, UploadWaitView& view, const FtpSessionOptions& options) {
    // Static, so the translation is fetched only once.
    static const char* const kConnectFailed = Tr("FTP接続に失敗しました。");
    FtpSession session(options);
    if (!session.Connect(account)) {
        ui.ShowErrorBox(kConnectFailed);
        return false;
    }
    // When CWD is refused the directory is made and entered; a connection failure skips that
    // attempt.
    if (!session.ChangeDirectory(targetDir)) {
        const bool made = session.LastFailureWasRefusal() && session.MakeDirectory(targetDir) &&
                          session.ChangeDirectory(targetDir);
        if (!made) {
            // A refusal means the directory is the problem; anything else is the connection.
            ui.ShowErrorBox(
                session.LastFailureWasRefusal()
                    ? Tr("ディレクトリの作成に失敗しましたので転送を中止します。\n"
                      "転送先ディレクトリは既存のディレクトリか、その一つ下の階層でなければなりません。")
                    : kConnectFailed);
            session.Quit();
            return false;
        }
    }
    // Lets pending window events run before the wait view takes over.
    ui.ProcessEvents();
    UploadUpdateQueue updates;
    UploadWorker worker(session, pageFile, updates);
    worker.Start();
    // Returns once Finished reached the view or the user pressed a button.
    const UploadWaitView::Button button = view.RunModal(updates);
    // Cancel calls RequestStop, which Run checks only after the page and between files; Force
    // aborts the session, so even a stalled transfer fails at once.
    if (button == UploadWaitView::Button::Cancel)
        worker.RequestStop();
    else if (button == UploadWaitView::Button::Force)
        session.Abort();
    // The worker uses the session, so it must end before Quit replaces the handle.
    worker.Join();
    session.Quit();
    return worker.AllSent();
}

// ---------------------------------------------------------------------------
// Dialog logic

std::vector<std::string> FtpAccountListTexts(const std::array<TFtpAccount, kFtpAccountCount>& accounts) {
    std::vector<std::string> texts;
    for (const TFtpAccount& a : accounts)
        texts.push_back(a.IsSet() ? a.Name : a.Name + Tr("（未設定）"));
    return texts;
}

int ValidAccountSlot(int slot) {
    // Any slot outside the account array falls back to the first.
    return slot >= 0 && slot < kFtpAccountCount ? slot : 0;
}

FtpAccountFields FieldsOf(const TFtpAccount& a) {
    return {a.Name, a.Host, a.User, a.Password, std::to_string(a.Port), a.Passive, a.BaseDir, a.UseTLS};
}

// Blanks and tabs around the number are ignored and the rest must be all decimal digits: " 21 "
// gives 21, while "21x", "+21", "0" and "70000" give nothing.
std::optional<int> ParsePortText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    int port = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, port);
    if (ec != std::errc() || ptr != end || port < 1 || port > 65535) return std::nullopt;
    return port;
}

namespace {

const char* const kPortNotInteger = Tr("ポート番号は整数で指定してください。");

// The reverse of FieldsOf, with the port already parsed.
TFtpAccount AccountOf(const FtpAccountFields& f, int port) {
    TFtpAccount a;
    a.Name = f.Name;
    a.Host = f.Host;
    a.User = f.User;
    a.Password = f.Password;
    a.Port = port;
    a.Passive = f.Passive;
    a.BaseDir = f.BaseDir;
    a.UseTLS = f.UseTLS;
    return a;
}

}  // namespace

FtpAccountEditor::FtpAccountEditor(const std::array<TFtpAccount, kFtpAccountCount>& accounts)
    : accounts_(accounts) {}

// A bad port shows the error and writes nothing, so the slot keeps its last stored account.
bool FtpAccountEditor::Store(const FtpAccountFields& shown, UserInterface& ui) {
    const std::optional<int> port = ParsePortText(shown.PortText);
    if (!port) {
        ui.ShowErrorBox(kPortNotInteger);
        return false;
    }
    accounts_[static_cast<std::size_t>(current_)] = AccountOf(shown, *port);
    return true;
}

bool FtpAccountEditor::SelectSlot(int slot, const FtpAccountFields& shown, UserInterface& ui) {
    // Leaving a slot stores the shown fields first; a bad port keeps the current slot, and an
    // out-of-range slot fails before anything is stored.
    if (slot < 0 || slot >= kFtpAccountCount || !Store(shown, ui)) return false;
    current_ = slot;
    return true;
}

bool FtpAccountEditor::Accept(const FtpAccountFields& shown, UserInterface& ui) {
    return Store(shown, ui);
}

// Tests the fields as shown, without storing them, and closes the session straight after login.
bool TestFtpConnection(const FtpAccountFields& shown, UserInterface& ui, const FtpSessionOptions& options) {
    const std::optional<int> port = ParsePortText(shown.PortText);
    if (!port) {
        ui.ShowErrorBox(kPortNotInteger);
        return false;
    }
    FtpSession session(options);
    if (!session.Connect(AccountOf(shown, *port))) {
        ui.ShowErrorBox(Tr("接続に失敗しました。設定をお確かめください。"));
        return false;
    }
    session.Quit();
    ui.ShowInfoBox(Tr("接続に成功しました。"));
    return true;
}

FileDialogRequest UploadPageDialogRequest(const AppSettings& settings) {
    FileDialogRequest r;
    // The "text|patterns" form that ParseFileFilter splits.
    r.filter = Tr("HTMLファイル(*.html; *.htm)|*.html;*.htm");
    r.defaultExt = "html";
    r.initialDir = settings.ExportHTMLDir;
    return r;
}

// Checks in order and shows only the first problem found.
bool CheckUploadRequest(const std::string& pageFile, const TFtpAccount& account, const std::string& targetDir,
                        UserInterface& ui) {
    std::error_code ec;
    if (pageFile.empty()) {
        ui.ShowErrorBox(Tr("HTMLファイル名を入力してください。"));
    } else if (!fs::is_regular_file(pageFile, ec)) {
        ui.ShowErrorBox(Tr("指定されたHTMLファイルは存在しません。"));
    } else if (!account.IsSet()) {
        ui.ShowErrorBox(Tr("FTPアカウント情報が設定されていません。"));
    } else if (targetDir.empty() || targetDir.front() != '/') {
        ui.ShowErrorBox(Tr("転送先ディレクトリは'/'で始まる必要があります。"));
    } else {
        return true;
    }
    return false;
}

// Asks for an account and target directory, then uploads; a cancelled question returns false
// without touching settings.
bool OfferUploadAfterExport(const std::string& pageFile, AppSettings& settings, UserInterface& ui,
                            UploadConfirmView& confirm, UploadWaitView& view,
                            const FtpSessionOptions& options) {
    UploadConfirmRequest request;
    request.accountTexts = FtpAccountListTexts(settings.FtpAccounts);
    for (const TFtpAccount& a : settings.FtpAccounts)
        request.baseDirs.push_back(a.BaseDir);
    request.selectedSlot = ValidAccountSlot(settings.DefaultHost);
    const std::optional<UploadChoice> choice = confirm.Ask(request);
    if (!choice) return false;
    const int slot = ValidAccountSlot(choice->slot);
    // The chosen slot is remembered as the default even when it turns out to be unset.
    settings.DefaultHost = slot;
    const TFtpAccount& account = settings.FtpAccounts[static_cast<std::size_t>(slot)];
    if (!account.IsSet()) {
        ui.ShowErrorBox(Tr("FTPアカウント情報が設定されていません。"));
        return false;
    }
    // Status panel 1 shows the wait text during the upload and is cleared afterwards, whatever the
    // result.
    ui.SetStatusText(1, Tr("サーバーへアップロードしています。しばらくお待ちください。"));
    const bool sent = UploadPage(pageFile, account, choice->targetDir, ui, view, options);
    ui.SetStatusText(1, "");
    return sent;
}

}  // namespace tb
