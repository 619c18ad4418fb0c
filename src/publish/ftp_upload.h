// Publishing a web page and its companion folder to the user's server by FTP
// (optionally explicit FTPS): the session on libcurl, the upload worker that
// runs on its own thread, the waiting-dialog seam it reports to, and the
// dialog logic around it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "publish/web_page.h"
#include "storage/settings.h"

namespace tb {

class UserInterface;

// ".htm", ".html", ".css", ".js" and ".gpx" go as text (TYPE A), the rest as binary.
enum class FtpTransferMode { Text, Binary };
FtpTransferMode TransferModeFor(const std::string& fileName);

struct FtpSessionOptions {
    std::chrono::milliseconds connectTimeout{20000};  // TCP connect, TLS handshake and login
    // No byte moved and no reply for this long ends the operation (whole seconds).
    std::chrono::seconds idleTimeout{30};
    // Extra certificate authority file for FTPS (a server with its own certificate).
    std::string caFile;
};

// One logged-in FTP connection. All paths are kept absolute (the server's entry
// directory is the root for relative ones), so the session never depends on
// the server's idea of the current directory. Used by one thread at a time,
// except Abort, which any thread may call.
class FtpSession {
  public:
    explicit FtpSession(FtpSessionOptions options = {});
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Connects and logs in with the account's host, port, user, password,
    // passive mode and TLS switch.
    bool Connect(const TFtpAccount& account);
    // Absolute ("/a/b") or relative to the current directory. Fails when the
    // server refuses it (the directory does not exist).
    bool ChangeDirectory(const std::string& dir);
    // Makes one directory level (absolute or relative).
    bool MakeDirectory(const std::string& dir);
    // Stores the local file as remoteName in the current directory, overwriting.
    bool StoreFile(const std::string& localPath, const std::string& remoteName, FtpTransferMode mode);
    // Logs out and disconnects; the session may connect again afterwards.
    void Quit();

    // Breaks the connection from any thread: a blocked transfer fails at once
    // and every later operation fails until Quit.
    void Abort();

    bool Connected() const { return connected_; }
    const std::string& CurrentDirectory() const { return cwd_; }
    // The last failure as libcurl words it (for logs).
    const std::string& LastError() const { return lastError_; }
    // The last failure was the server answering with an error (not a broken connection).
    bool LastFailureWasRefusal() const { return lastRefused_; }
    // Control connections opened so far (the session keeps one while it can).
    long ConnectionsMade() const { return connections_; }

  private:
    struct Impl;
    bool Command(const std::string& command);
    bool Perform();
    std::string Resolve(const std::string& dir) const;
    std::string UrlFor(const std::string& absolutePath) const;

    FtpSessionOptions options_;
    std::unique_ptr<Impl> impl_;
    std::string baseUrl_;
    std::string cwd_ = "/";
    bool connected_ = false;
    std::string lastError_;
    bool lastRefused_ = false;
    long connections_ = 0;
};

// Sets the mode by the file's extension and stores it; false on any error.
bool UploadFile(FtpSession& session, const std::string& localPath, const std::string& remoteName);

// One change the worker makes to the waiting dialog.
struct UploadUpdate {
    enum class Kind { Message, ErrorLine, ProgressRange, ProgressPosition, Finished };
    Kind kind = Kind::Message;
    std::string text;
    int value = 0;  // the range's maximum (minimum is 0) or the position
    friend bool operator==(const UploadUpdate&, const UploadUpdate&) = default;
};

class UploadWaitView;

// Updates queued by the worker thread and handed to the view on the UI
// thread, which polls Deliver (a timer in the window, a wait on the command line).
class UploadUpdateQueue {
  public:
    void Push(UploadUpdate update);
    // Hands every pending update to the view; true once Finished was delivered.
    bool Deliver(UploadWaitView& view);
    // Waits until an update is pending or the time is up.
    void WaitForUpdate(std::chrono::milliseconds timeout);
    bool Finished() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<UploadUpdate> pending_;
    bool finished_ = false;
    bool finishedDelivered_ = false;
};

// The waiting dialog "アップロード": a message line, a progress bar, an error
// line and the buttons OK, "中止" and "強制終了".
class UploadWaitView {
  public:
    enum class Button { Ok, Cancel, Force };
    virtual ~UploadWaitView() = default;

    virtual void SetMessage(const std::string& text) = 0;
    virtual void SetErrorLine(const std::string& text) = 0;
    virtual void SetProgressRange(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // The worker ended: OK enabled, default and focused; "中止" and "強制終了" disabled.
    virtual void SetFinished() = 0;
    // Shows the dialog (texts empty, progress 0) until a button closes it,
    // delivering the queue's updates meanwhile. OK is only possible once finished.
    virtual Button RunModal(UploadUpdateQueue& updates) = 0;
};

// A waiting "dialog" for the command line: the lines go to a stream, and it
// returns as soon as the worker has finished.
class StreamUploadWaitView : public UploadWaitView {
  public:
    explicit StreamUploadWaitView(std::FILE* out = stderr) : out_(out) {}
    void SetMessage(const std::string& text) override;
    void SetErrorLine(const std::string& text) override;
    void SetProgressRange(int maximum) override { maximum_ = maximum; }
    void SetProgressPosition(int position) override;
    void SetFinished() override {}
    Button RunModal(UploadUpdateQueue& updates) override;

  private:
    std::FILE* out_;
    int maximum_ = 0;
};

// Sends the page to the session's current directory, then its companion folder
// into a remote directory of the same name, on its own thread, reporting to the
// queue. Stop is checked before each file; Force breaks the connection.
class UploadWorker {
  public:
    UploadWorker(FtpSession& session, std::string pageFile, UploadUpdateQueue& updates);
    ~UploadWorker();  // joins
    UploadWorker(const UploadWorker&) = delete;
    UploadWorker& operator=(const UploadWorker&) = delete;

    void Start();
    void RequestStop() { stop_ = true; }
    void Join();
    // After Join: the page and every companion file were sent.
    bool AllSent() const { return allSent_; }

  private:
    void Run();
    FtpSession& session_;
    std::string pageFile_;
    UploadUpdateQueue& updates_;
    std::atomic<bool> stop_{false};
    bool allSent_ = false;
    std::thread thread_;
};

// Connects with the account, goes to targetDir (making its last level when
// missing), runs the worker with the waiting view and quits. True when the
// page and all of its companion files were sent.
bool UploadPage(const std::string& pageFile, const TFtpAccount& account, const std::string& targetDir,
                UserInterface& ui, UploadWaitView& view, const FtpSessionOptions& options = {});

// --- Dialog logic ---

// The account list rows: the name, with "（未設定）" behind unset accounts.
std::vector<std::string> FtpAccountListTexts(const std::array<TFtpAccount, kFtpAccountCount>& accounts);
// A DefaultHost read from a file may be anything: out-of-range values pick the first slot.
int ValidAccountSlot(int slot);

// The fields of the account dialog as typed.
struct FtpAccountFields {
    std::string Name;
    std::string Host;
    std::string User;
    std::string Password;
    std::string PortText;
    bool Passive = true;
    std::string BaseDir;
    bool UseTLS = false;
};
FtpAccountFields FieldsOf(const TFtpAccount& account);
// The port as typed, when it is a whole number from 1 to 65535.
std::optional<int> ParsePortText(const std::string& text);

// The account dialog "FTPの設定": edits a copy of the five accounts.
class FtpAccountEditor {
  public:
    explicit FtpAccountEditor(const std::array<TFtpAccount, kFtpAccountCount>& accounts);
    int CurrentSlot() const { return current_; }
    FtpAccountFields CurrentFields() const { return FieldsOf(accounts_[static_cast<std::size_t>(current_)]); }
    // Stores the shown fields into the current slot, then switches; with a bad
    // port the error box is shown and the slot stays.
    bool SelectSlot(int slot, const FtpAccountFields& shown, UserInterface& ui);
    // OK: stores the shown fields; the dialog closes only when this succeeds.
    bool Accept(const FtpAccountFields& shown, UserInterface& ui);
    const std::array<TFtpAccount, kFtpAccountCount>& Accounts() const { return accounts_; }

  private:
    bool Store(const FtpAccountFields& shown, UserInterface& ui);
    std::array<TFtpAccount, kFtpAccountCount> accounts_;
    int current_ = 0;
};

// "接続テスト": connects with the shown values and quits at once, saying how it went.
bool TestFtpConnection(const FtpAccountFields& shown, UserInterface& ui,
                       const FtpSessionOptions& options = {});

// The upload dialog's "参照..." file dialog: existing pages, starting in ExportHTMLDir.
FileDialogRequest UploadPageDialogRequest(const AppSettings& settings);

// The upload dialog's OK checks, in order; shows the first failure's error box.
bool CheckUploadRequest(const std::string& pageFile, const TFtpAccount& account, const std::string& targetDir,
                        UserInterface& ui);

// The confirmation "FTPアップロードの確認" offered after a page export.
struct UploadConfirmRequest {
    std::vector<std::string> accountTexts;  // FtpAccountListTexts
    std::vector<std::string> baseDirs;      // the target directory follows the selection
    int selectedSlot = 0;
};
struct UploadChoice {
    int slot = 0;
    std::string targetDir;
};
class UploadConfirmView {
  public:
    virtual ~UploadConfirmView() = default;
    // "はい" gives the chosen slot and target directory, "いいえ" nothing.
    virtual std::optional<UploadChoice> Ask(const UploadConfirmRequest& request) = 0;
};

// Asks whether to upload the page just exported and does so. True when the
// page and its companion files were all sent.
bool OfferUploadAfterExport(const std::string& pageFile, AppSettings& settings, UserInterface& ui,
                            UploadConfirmView& confirm, UploadWaitView& view,
                            const FtpSessionOptions& options = {});

// The page export's follow-up that offers the upload through the two dialogs.
class FtpUploadOffer : public UploadOffer {
  public:
    FtpUploadOffer(AppSettings& settings, UserInterface& ui, UploadConfirmView& confirm, UploadWaitView& view)
        : settings_(settings), ui_(ui), confirm_(confirm), view_(view) {}
    void Offer(const std::string& pageFile) override {
        OfferUploadAfterExport(pageFile, settings_, ui_, confirm_, view_);
    }

  private:
    AppSettings& settings_;
    UserInterface& ui_;
    UploadConfirmView& confirm_;
    UploadWaitView& view_;
};

}  // namespace tb
