#pragma once

// One HTTP GET at a time on Qt Network, with the rules every answer of a
// forecast server goes through: redirects only to https, a connection and
// a stall timeout, a cap on the answer's size, and retries with back-off
// for network errors and 5xx answers (never for 4xx).

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QNetworkReply;

namespace zef::download {

struct NetworkRules {
    std::chrono::milliseconds connectTimeout{20'000};
    // Longest time without a byte once the request is sent.
    std::chrono::milliseconds stallTimeout{60'000};
    std::int64_t responseCap = std::int64_t{64} << 20;
    int retries = 3;
    // The wait before the first retry, doubled for each one after it.
    std::chrono::milliseconds backoff{2'000};
};

struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// An answer with an HTTP status that is not retried: 2xx, 3xx the rules
// did not follow, 4xx (the caller decides what 404 means).
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray contentRange; // of a 206 answer
};

// Why a GET gave no answer, in the words the user reads.
struct HttpFailure {
    enum class Kind { Network, ServerError, Refused, Cancelled };
    Kind kind = Kind::Network;
    QString message;
};

class HttpFetcher : public QObject {
    Q_OBJECT

public:
    explicit HttpFetcher(NetworkRules rules = {}, QObject *parent = nullptr);
    ~HttpFetcher() override;

    using Answered = std::function<void(const HttpAnswer &)>;
    using Failed = std::function<void(const HttpFailure &)>;
    // Starts a GET; exactly one of the two is called later, from the event
    // loop. One GET at a time: a second one while the first runs is a
    // programming error.
    void get(const QUrl &url, std::optional<ByteRange> range, Answered answered, Failed failed);
    // Ends the GET under way (its Failed gets Kind::Cancelled).
    void cancel();
    bool busy() const { return static_cast<bool>(failed_); }

signals:
    // Bytes of the answer under way so far, for progress.
    void receiving(qint64 bytes);

private:
    void attempt();
    void readMore();
    void finishedAttempt();
    void retryOrFail(HttpFailure::Kind kind, const QString &message);
    void fail(HttpFailure::Kind kind, const QString &message);
    void stopReply();
    QString server() const;

    NetworkRules rules_;
    QNetworkAccessManager manager_;
    QUrl url_;
    std::optional<ByteRange> range_;
    Answered answered_;
    Failed failed_;
    int attempts_ = 0;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    // Why this fetcher ended the reply itself, when it did.
    std::optional<std::pair<HttpFailure::Kind, QString>> endedBecause_;
    bool sent_ = false; // the request is out: the stall timeout runs
    QTimer quiet_;   // the connection timeout, then the stall timeout
    QTimer backoff_; // the wait before the next attempt
};

} // namespace zef::download
