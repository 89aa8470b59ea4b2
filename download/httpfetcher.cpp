#include "httpfetcher.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace zef::download {

namespace {

QString seconds(std::chrono::milliseconds time)
{
    return QString::number(static_cast<double>(time.count()) / 1000.0, 'g', 4) + QStringLiteral(" s");
}

QString httpReason(int status)
{
    switch (status) {
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return {};
    }
}

} // namespace

HttpFetcher::HttpFetcher(NetworkRules rules, QObject *parent) : QObject(parent), rules_(rules), manager_(this)
{
    // Each answer is checked by its own rules; a redirect is judged in
    // attempt(), never followed by Qt on its own.
    manager_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    quiet_.setSingleShot(true);
    backoff_.setSingleShot(true);
    connect(&backoff_, &QTimer::timeout, this, &HttpFetcher::attempt);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        if (!reply_)
            return;
        const QString why = !sent_            ? QStringLiteral("%1 did not take the connection within %2")
                                                    .arg(server(), seconds(rules_.connectTimeout))
                          : body_.isNull()    ? QStringLiteral("%1 did not answer within %2")
                                                    .arg(server(), seconds(rules_.stallTimeout))
                                              : QStringLiteral("%1 stopped sending for %2 in the middle of an answer")
                                                    .arg(server(), seconds(rules_.stallTimeout));
        endedBecause_ = {HttpFailure::Kind::Network, why};
        reply_->abort();
    });
}

HttpFetcher::~HttpFetcher() { stopReply(); }

void HttpFetcher::get(const QUrl &url, std::optional<ByteRange> range, Answered answered, Failed failed)
{
    Q_ASSERT(!busy());
    url_ = url;
    range_ = range;
    answered_ = std::move(answered);
    failed_ = std::move(failed);
    attempts_ = 0;
    attempt();
}

void HttpFetcher::cancel()
{
    if (!busy())
        return;
    backoff_.stop();
    stopReply();
    fail(HttpFailure::Kind::Cancelled, QStringLiteral("The download was cancelled"));
}

QString HttpFetcher::server() const
{
    return url_.port() > 0 ? url_.host() + u':' + QString::number(url_.port()) : url_.host();
}

void HttpFetcher::attempt()
{
    ++attempts_;
    body_ = QByteArray();
    sent_ = false;
    endedBecause_.reset();
    QNetworkRequest request(url_);
    request.setMaximumRedirectsAllowed(5);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Zeferon"));
    // Offsets of a Range are those of the file as stored: no compression
    // in between, which Qt would otherwise ask for and undo.
    request.setRawHeader("Accept-Encoding", "identity");
    if (range_)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(range_->offset) + '-'
                                          + QByteArray::number(range_->offset + range_->length - 1));
    reply_ = manager_.get(request);
    quiet_.start(static_cast<int>(rules_.connectTimeout.count()));

    QNetworkReply *reply = reply_;
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        sent_ = true;
        quiet_.start(static_cast<int>(rules_.stallTimeout.count()));
    });
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &to) {
        if (to.scheme() == QLatin1String("https")) {
            emit reply->redirectAllowed();
            return;
        }
        endedBecause_ = {HttpFailure::Kind::Refused,
                         QStringLiteral("%1 sent the download on to %2, which is not https: refused. The address "
                                        "may be wrong, or something on the network changes the answers")
                             .arg(server(), to.toDisplayString())};
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > rules_.responseCap) {
            endedBecause_ = {HttpFailure::Kind::Refused,
                             QStringLiteral("%1 announced an answer of %2 bytes, more than the %3 bytes allowed: refused")
                                 .arg(server())
                                 .arg(length.toLongLong())
                                 .arg(rules_.responseCap)};
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &HttpFetcher::readMore);
    connect(reply, &QNetworkReply::finished, this, &HttpFetcher::finishedAttempt);
}

void HttpFetcher::readMore()
{
    if (!reply_ || endedBecause_)
        return;
    if (body_.isNull())
        body_ = QByteArray("");
    body_ += reply_->readAll();
    quiet_.start(static_cast<int>(rules_.stallTimeout.count()));
    if (body_.size() > rules_.responseCap) {
        endedBecause_ = {HttpFailure::Kind::Refused,
                         QStringLiteral("%1 sent more than the %2 bytes allowed for one answer: refused")
                             .arg(server())
                             .arg(rules_.responseCap)};
        reply_->abort();
        return;
    }
    emit receiving(body_.size());
}

void HttpFetcher::finishedAttempt()
{
    QNetworkReply *reply = reply_;
    if (!reply)
        return;
    reply_ = nullptr;
    reply->deleteLater();
    quiet_.stop();
    if (!endedBecause_)
        readMore();
    if (endedBecause_) {
        const auto [kind, message] = *endedBecause_;
        if (kind == HttpFailure::Kind::Network)
            return retryOrFail(kind, message);
        return fail(kind, message);
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (status == 0) {
        const QString why = error == QNetworkReply::HostNotFoundError
                                ? QStringLiteral("%1 could not be found: the name does not resolve").arg(url_.host())
                                : QStringLiteral("Could not reach %1 (%2)").arg(server(), reply->errorString());
        return retryOrFail(HttpFailure::Kind::Network,
                           why + QStringLiteral(". Check the internet connection, then try again"));
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool cut = length.isValid() && body_.size() < length.toLongLong();
    if (status / 100 == 2 && (cut || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))) {
        return retryOrFail(HttpFailure::Kind::Network,
                           QStringLiteral("The answer of %1 ended early, after %2%3 bytes")
                               .arg(server())
                               .arg(body_.size())
                               .arg(length.isValid() ? QStringLiteral(" of ") + QString::number(length.toLongLong())
                                                     : QString()));
    }
    if (status >= 500) {
        const QString reason = httpReason(status);
        return retryOrFail(HttpFailure::Kind::ServerError,
                           QStringLiteral("%1 answered HTTP %2%3: the server has trouble, try again later")
                               .arg(server())
                               .arg(status)
                               .arg(reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')'));
    }
    HttpAnswer answer{status, body_.isNull() ? QByteArray("") : body_, reply->rawHeader("Content-Range")};
    Answered answered = std::move(answered_);
    answered_ = {};
    failed_ = {};
    answered(answer);
}

void HttpFetcher::retryOrFail(HttpFailure::Kind kind, const QString &message)
{
    if (attempts_ <= rules_.retries) {
        backoff_.start(static_cast<int>(rules_.backoff.count() << (attempts_ - 1)));
        return;
    }
    fail(kind, attempts_ > 1 ? message + QStringLiteral(" (tried %1 times)").arg(attempts_) : message);
}

void HttpFetcher::fail(HttpFailure::Kind kind, const QString &message)
{
    Failed failed = std::move(failed_);
    answered_ = {};
    failed_ = {};
    if (failed)
        failed(HttpFailure{kind, message});
}

void HttpFetcher::stopReply()
{
    if (!reply_)
        return;
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    quiet_.stop();
}

} // namespace zef::download
