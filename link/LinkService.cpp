/*
 * Answers a request in stages: Handle checks size, path and method, the token is hashed and its
 * link looked up, and the stored answers are replayed to find the screen to describe. PageOf and
 * StateOf go through Usable, which refuses a finished, expired or revoked link. AnswerOf makes its
 * own checks inside the callback it hands to TakeAnswer, because a repeated answer is still served
 * after the test is finished. A replay that ends in the Done screen leads to Finish, which stores
 * the test. The requests share one register handle, filled by Open and dropped by Unavailable, so
 * *reg is used only after Open has succeeded.
 */
#include "link/LinkService.h"

#include "cards/CardColours.h"
#include "session/Sequencer.h"
#include "link/LinkFinish.h"
#include "register/FinishedTest.h"
#include "link/LinkTest.h"
#include "link/LinkToken.h"
#include "register/Links.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The page's files, compiled in.
QByteArray Resource(const char* name)
{
    QFile file(QStringLiteral(":/link/page/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The body comes by value and is moved into the reply: a temporary passes through, while a
// caller's own array, such as the page kept in Impl, stays as it was.
LinkReply Reply(int status, const char* type, QByteArray body)
{
    return {status, QByteArray(type), std::move(body)};
}

// A one-line reason, for the page's script.
LinkReply Text(int status, const QString& line)
{
    return Reply(status, "text/plain; charset=utf-8", (line + u'\n').toUtf8());
}

QByteArray Escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// A page of its own for a link that cannot be taken: what happened, in Russian.
LinkReply Page(int status, const QString& heading, const QString& line)
{
    // Heading and line go through Escaped, so a '<' or '&' in them shows as text. The stylesheet
    // is linked rather than written inline, because the policy in LinkReplyHeaders allows styles
    // only from the service's own address.
    QByteArray html = "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>" + Escaped(heading) + "</title><link rel=\"stylesheet\" href=\"/s/link.css\"></head>"
                      "<body class=\"message\"><main><h1>" + Escaped(heading) + "</h1><p>" + Escaped(line)
                      + "</p></main></body></html>\n";
    return Reply(status, "text/html; charset=utf-8", html);
}

struct Gone {
    QString heading, line;
};

// Why a link cannot be taken any more, or nothing.
std::optional<Gone> GoneOf(LinkState state)
{
    switch (state) {
    case LinkState::Finished:
        return Gone{QStringLiteral("Тест по этой ссылке уже пройден"),
                    QStringLiteral("Результат передан психологу. Пройти тест второй раз по той же ссылке нельзя.")};
    case LinkState::Expired:
        return Gone{QStringLiteral("Срок действия этой ссылки истёк"),
                    QStringLiteral("Попросите психолога прислать новую ссылку.")};
    case LinkState::Revoked:
        return Gone{QStringLiteral("Эта ссылка отозвана"),
                    QStringLiteral("Психолог отменил её. Если тест всё же нужен, попросите новую ссылку.")};
    // A link in another state can still be taken; Usable and AnswerOf read the empty result as
    // permission to go on.
    default:
        return std::nullopt;
    }
}

LinkReply NotFoundPage()
{
    return Page(404, QStringLiteral("Ссылка не найдена"),
                QStringLiteral("Такой ссылки нет. Проверьте, что адрес скопирован полностью, до последнего знака."));
}

LinkReply StateReply(const LinkScreen& screen)
{
    // Indexed by LinkScreen::Kind, so the names must stay in the order of that enum: Cards,
    // Question, Stopped, Done.
    static const char* const kinds[] = {"cards", "question", "stopped", "done"};
    QJsonArray cards;
    // A hidden place goes out as null instead of being left out, so that the index in the array
    // stays the slot number an answer sends back. With five places and the second hidden, the
    // array still has five entries and the last is slot 4.
    for (int k = 0; k < screen.count; ++k)
        cards.append(screen.cards[size_t(k)] ? QJsonValue(CardFillHex(*screen.cards[size_t(k)])) : QJsonValue(QJsonValue::Null));
    const QJsonObject state{{"screen", screen.number},    {"kind", kinds[screen.kind]},
                            {"section", screen.section},  {"sections", SectionCount},
                            {"cards", cards},             {"done", screen.done},
                            {"total", LinkScreen::total}, {"sectionDone", screen.sectionDone},
                            {"sectionTotal", screen.sectionTotal}};
    return Reply(200, "application/json", QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// An answer as the page sends it.
struct PageAnswer {
    LinkAnswer answer;
    // The screen the answer was given for. It stands outside LinkAnswer because it is only
    // compared with the replayed screen and is not part of what the callback returns for storing.
    int screen = 0;
};

// A whole number of a JSON value within [low, high].
std::optional<qint64> Whole(const QJsonValue& v, qint64 low, qint64 high)
{
    // JSON numbers arrive as doubles, so wholeness is tested by value: 3 and 3.0 pass, 3.5 does
    // not, and the string "3" is refused here. The range is checked before the cast, so callers
    // with limits up to a million can narrow the result to int.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != std::floor(d) || d < double(low) || d > double(high))
        return std::nullopt;
    return qint64(d);
}

// Checks the form of an answer only; whether it suits the link and its screen is decided later, in
// AnswerOf. The first failed check writes its reason to `why` and ends the parse, so a returned
// answer has had every field checked.
std::optional<PageAnswer> ParseAnswer(const QByteArray& body, QString* why)
{
    auto fail = [&](const QString& reason) -> std::optional<PageAnswer> {
        *why = reason;
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        return fail(QStringLiteral("the body is not a JSON object"));
    const QJsonObject o = document.object();
    static const QStringList known = {QStringLiteral("sequence"), QStringLiteral("screen"), QStringLiteral("slot"),
                                      QStringLiteral("answer"), QStringLiteral("restart"), QStringLiteral("milliseconds"),
                                      QStringLiteral("fullScreen"), QStringLiteral("viewport"), QStringLiteral("colourDepth"),
                                      QStringLiteral("userAgent")};
    // Unknown names are refused, not ignored, so a new field of the page must be added to `known`
    // first. The name is cut to 40 characters because it comes from the request and is repeated in
    // the reply.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            return fail(QStringLiteral("unknown field '%1'").arg(it.key().left(40)));
    for (const char* required : {"sequence", "screen", "milliseconds", "fullScreen", "viewport", "colourDepth", "userAgent"})
        if (!o.contains(QLatin1String(required)))
            return fail(QStringLiteral("field '%1' is missing").arg(QLatin1String(required)));

    PageAnswer page;
    LinkAnswer& a = page.answer;
    // Starts at 1, which AnswerOf relies on when it indexes the stored answers with sequence - 1.
    const std::optional<qint64> sequence = Whole(o.value("sequence"), 1, 1000000);
    if (!sequence)
        return fail(QStringLiteral("field 'sequence' is not a whole number from 1 to 1000000"));
    a.sequence = int(*sequence);
    const std::optional<qint64> screen = Whole(o.value("screen"), 0, 1000000);
    if (!screen)
        return fail(QStringLiteral("field 'screen' is not a whole number from 0 to 1000000"));
    page.screen = int(*screen);

    // Each contains() counts as 0 or 1, so the sum is 1 only when a single kind is present. The
    // three branches below then need no further test for a missing or doubled kind.
    const int kinds = int(o.contains(QLatin1String("slot"))) + int(o.contains(QLatin1String("answer")))
                      + int(o.contains(QLatin1String("restart")));
    if (kinds != 1)
        return fail(QStringLiteral("an answer holds exactly one of 'slot', 'answer' and 'restart'"));
    if (o.contains(QLatin1String("slot"))) {
        // The wide range only keeps the value within an int. The real limits depend on the screen,
        // and AnswerFitsScreen applies them after the replay.
        const std::optional<qint64> slot = Whole(o.value("slot"), -1000000, 1000000);
        if (!slot)
            return fail(QStringLiteral("field 'slot' is not a whole number"));
        a.kind = LinkAnswer::Choice;
        a.value = int(*slot);
    } else if (o.contains(QLatin1String("answer"))) {
        const std::optional<qint64> answer = Whole(o.value("answer"), -1000000, 1000000);
        if (!answer)
            return fail(QStringLiteral("field 'answer' is not a whole number"));
        a.kind = LinkAnswer::Dialog;
        a.value = int(*answer);
    } else {
        // Presence alone is not enough: {"restart": false} counts as one kind above and is refused
        // here.
        if (o.value("restart") != QJsonValue(true))
            return fail(QStringLiteral("field 'restart' is not true"));
        a.kind = LinkAnswer::Restart;
    }

    const QJsonValue ms = o.value("milliseconds");
    if (!ms.isDouble())
        return fail(QStringLiteral("field 'milliseconds' is not a number"));
    // The limits are tested on the double, before rounding, so llround only sees values from 0 to
    // a day. Fractions are welcome: 812.6 is kept as 813.
    if (ms.toDouble() < 0)
        return fail(QStringLiteral("field 'milliseconds' is negative"));
    if (ms.toDouble() > LinkMaxMilliseconds)
        return fail(QStringLiteral("field 'milliseconds' is over a day"));
    a.milliseconds = std::llround(ms.toDouble());

    if (!o.value("fullScreen").isBool())
        return fail(QStringLiteral("field 'fullScreen' is not true or false"));
    a.fullScreen = o.value("fullScreen").toBool();
    const QJsonArray viewport = o.value("viewport").toArray();
    // Reading before the checks is harmless: toArray() gives an empty array for another type and
    // at() an undefined value past the end, which Whole turns into nullopt. The condition below
    // then refuses both cases.
    const std::optional<qint64> width = Whole(viewport.at(0), 1, 100000), height = Whole(viewport.at(1), 1, 100000);
    if (!o.value("viewport").isArray() || viewport.size() != 2 || !width || !height)
        return fail(QStringLiteral("field 'viewport' is not [width, height] in pixels"));
    const std::optional<qint64> depth = Whole(o.value("colourDepth"), 1, 64);
    if (!depth)
        return fail(QStringLiteral("field 'colourDepth' is not a whole number from 1 to 64"));
    if (!o.value("userAgent").isString())
        return fail(QStringLiteral("field 'userAgent' is not a string"));
    const QString agent = o.value("userAgent").toString();
    if (agent.size() > 512)
        return fail(QStringLiteral("field 'userAgent' is longer than 512 characters"));
    // The facts about the browser travel as one compact JSON text, with the viewport joined into a
    // string such as "1280x720".
    a.browser = QJsonDocument(QJsonObject{{"userAgent", agent},
                                          {"viewport", QStringLiteral("%1x%2").arg(*width).arg(*height)},
                                          {"colourDepth", *depth}})
                    .toJson(QJsonDocument::Compact);
    return page;
}

// The route of a path: the token and what of its link is asked.
struct Route {
    // None comes first and is the default, so a Route built from {} means that nothing was found.
    enum Kind { None, Page, State, Answer, Style, Script } kind = None;
    QByteArray token;
};

// Paths are compared exactly. "/t/ABC" gives the page of token ABC; "/t/ABC/state" is cut at the
// first slash into ABC and "state"; "/t/ABC/" has an empty second part and matches nothing. The
// token is not examined here, and even an empty one goes on to be hashed.
Route RouteOf(const QByteArray& path)
{
    if (path == "/s/link.css")
        return {Route::Style, {}};
    if (path == "/s/link.js")
        return {Route::Script, {}};
    if (!path.startsWith("/t/"))
        return {};
    const QByteArray rest = path.mid(3);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return {Route::Page, rest};
    const QByteArray what = rest.mid(slash + 1);
    if (what == "state")
        return {Route::State, rest.left(slash)};
    if (what == "answer")
        return {Route::Answer, rest.left(slash)};
    return {};
}

} // namespace

QList<QPair<QByteArray, QByteArray>> LinkReplyHeaders()
{
    // The token is part of the page's address, so no-referrer keeps it from being sent on to other
    // sites. With no-store a browser does not show an old state after an answer has moved the test
    // on.
    return {{"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"}};
}

struct LinkService::Impl {
    Impl(LinkService& owner, QString where) : service(owner), location(std::move(where)) {}

    // A reference back to the owner, read at each request, so a change to its `now` or `locale`
    // takes effect at once.
    LinkService& service;
    QString location;
    std::unique_ptr<Register> reg;
    QByteArray page = Resource("index.html");
    QByteArray style = Resource("link.css");
    QByteArray script = Resource("link.js");

    // The register, opened again after a failure; null with the reason said.
    Register* Open()
    {
        // An open register is reused by later requests; after Unavailable has dropped it, the next
        // call tries again.
        if (!reg) {
            QString error;
            reg = Register::Open(location, &error);
            if (!reg)
                service.lastFailure = error;
        }
        return reg.get();
    }
    // The register failed: said once, and opened anew by the next request.
    LinkReply Unavailable(const QString& reason)
    {
        // The reason is copied before the register goes. Afterwards reg is null, so callers return
        // this reply at once and do not touch *reg again.
        service.lastFailure = reason;
        reg.reset();
        return Text(503, QStringLiteral("Сервер временно не может сохранить ответ. Попробуйте ещё раз через минуту."));
    }

    // Stores the test of a link whose answers finish it, once. False: the register failed.
    bool Finish(LinkTable& links, const Link& link, const LinkProgress& progress, QString* error)
    {
        // The link's stored browser JSON supplies the base; the kind and the full-screen flag are
        // then set over it, the flag from the replay of all the answers.
        TestOrigin origin = OriginFromJson(QJsonDocument::fromJson(link.browser).object());
        origin.kind = LinkOriginKind();
        origin.fullScreen = progress.fullScreen;
        // Read once, so that the stored test and the finished mark carry the same moment.
        const QDateTime when = service.now();
        // The report speaks of the subject as the register records them now.
        std::optional<Subject> subject;
        // An id of 0 means a link without a subject. A subject that is not found, with no error
        // reported, is no failure either: the test is stored without their data. Only a reported
        // error stops here.
        if (link.subjectId) {
            subject = reg->FindSubject(link.subjectId);
            if (!subject && !reg->LastError().isEmpty()) {
                *error = reg->LastError();
                return false;
            }
        }
        const StoredTest test = FinishLinkTest(progress, link, origin, when.toLocalTime(), service.locale,
                                               GenderOfSubject(subject));
        // Stored under the link's own test id: a second try after a failure stores nothing twice.
        if (!reg->Store(test)) {
            *error = reg->LastError();
            return false;
        }
        // Marked only after the test is stored. If this step fails, the link stays unfinished, and
        // a later request replays to Done and comes here again. In the other order a failed store
        // would leave a link that Usable refuses as finished, with no test behind it.
        if (!links.MarkFinished(link.id, when)) {
            *error = links.LastError();
            return false;
        }
        return true;
    }

    // The link of a token that can still be taken, or the reply that says why not: the
    // token is hashed first, whatever it looks like, then looked up once by its hash.
    std::optional<Link> Usable(const QByteArray& token, bool page, LinkReply* refusal)
    {
        const QByteArray hash = LinkTokenHash(token);
        if (!Open()) {
            *refusal = Unavailable(service.lastFailure);
            return std::nullopt;
        }
        LinkTable links(*reg);
        std::optional<Link> link = links.FindByHash(hash);
        // No link can mean two things, and LastError tells them apart: with an error the register
        // failed (503), without one the token is unknown (404). The page gets a full HTML reply,
        // the other requests one line of text.
        if (!link)
            *refusal = !links.LastError().isEmpty() ? Unavailable(links.LastError())
                       : page                      ? NotFoundPage()
                                                   : Text(404, QStringLiteral("Ссылка не найдена."));
        else if (const std::optional<Gone> gone = GoneOf(link->StateAt(service.now())))
            *refusal = page ? Page(410, gone->heading, gone->line) : Text(410, gone->heading + u'.');
        else
            return link;
        return std::nullopt;
    }

    LinkReply PageOf(const QByteArray& token)
    {
        LinkReply refusal;
        // The page file is the same for every link; the lookup only decides between it and the
        // refusal. The condition runs first, so `refusal` is filled by the time it is returned.
        return Usable(token, true, &refusal) ? Reply(200, "text/html; charset=utf-8", page) : refusal;
    }

    LinkReply StateOf(const QByteArray& token)
    {
        LinkReply refusal;
        const std::optional<Link> link = Usable(token, false, &refusal);
        if (!link)
            return refusal;
        // Usable has returned a link, so the register is open here.
        LinkTable links(*reg);
        const std::optional<QList<LinkAnswer>> answers = links.Answers(link->id);
        if (!answers)
            return Unavailable(links.LastError());
        QString why;
        const std::optional<LinkProgress> progress = ReplayLinkAnswers(*answers, &why);
        if (!progress)
            return Text(500, QStringLiteral("the answers of this link do not replay (%1)").arg(why));
        // Finished by answers whose test could not be stored then: stored now.
        if (progress->screen.kind == LinkScreen::Done && !Finish(links, *link, *progress, &why))
            return Unavailable(why);
        return StateReply(progress->screen);
    }

    LinkReply AnswerOf(const QByteArray& token, const QByteArray& body)
    {
        QString why;
        // Parsed before the register is opened, so a malformed body is refused with 400 without a
        // lookup.
        const std::optional<PageAnswer> page = ParseAnswer(body, &why);
        if (!page)
            return Text(400, why);
        const QByteArray hash = LinkTokenHash(token);
        if (!Open())
            return Unavailable(service.lastFailure);
        LinkTable links(*reg);
        // Taken once, so that the link's state is judged at the same time that is written into the
        // new answer.
        const QDateTime now = service.now();
        std::optional<Gone> gone;
        // `refusal` is a fault of the request and ends as 400; `damage` says that the stored
        // answers do not replay and ends as 500.
        QString refusal, damage;
        std::optional<LinkProgress> after;
        const std::optional<LinkTable::Taken> taken
            = links.TakeAnswer(hash, [&](const Link& link, const QList<LinkAnswer>& answers) -> std::optional<LinkAnswer> {
                  const LinkAnswer& a = page->answer;
                  const LinkState state = link.StateAt(now);
                  // With 5 answers stored, number 5 with the same content is a repeat, number 6 is
                  // next, and number 7 is out of order.
                  const bool repeated = a.sequence <= answers.size() && answers[a.sequence - 1].SameAs(a);
                  // Finished is let through here so that a repeat of the last answer still gets
                  // its Done screen; a new answer to a finished test is refused further down.
                  if (state != LinkState::Finished && (gone = GoneOf(state)))
                      return std::nullopt;
                  if (repeated) { // sent again (a reply lost on the way): taken once
                      after = ReplayLinkAnswers(answers, &damage);
                      return std::nullopt;
                  }
                  if (state == LinkState::Finished) {
                      refusal = QStringLiteral("the test is finished");
                      return std::nullopt;
                  }
                  if (a.sequence <= answers.size()) {
                      refusal = QStringLiteral("answer %1 was already given, differently").arg(a.sequence);
                      return std::nullopt;
                  }
                  if (a.sequence != answers.size() + 1) {
                      refusal = QStringLiteral("answer %1 is out of order: answer %2 is next").arg(a.sequence).arg(answers.size() + 1);
                      return std::nullopt;
                  }
                  const std::optional<LinkProgress> before = ReplayLinkAnswers(answers, &damage);
                  if (!before)
                      return std::nullopt;
                  // The screen's number is the count of answers before it, so answer 6 must name
                  // screen 5. The number is checked before the value, which could otherwise fit a
                  // different screen by chance.
                  if (page->screen != before->screen.number) {
                      refusal = QStringLiteral("an answer for screen %1, but screen %2 is showing").arg(page->screen).arg(before->screen.number);
                      return std::nullopt;
                  }
                  refusal = AnswerFitsScreen(before->screen, a.kind, a.value);
                  if (!refusal.isEmpty())
                      return std::nullopt;
                  LinkAnswer added = a;
                  // Set before the replay below: the first answer's time seeds the shuffles, so
                  // this replay must already use the time that later ones will read.
                  added.given = now;
                  QList<LinkAnswer> all = answers;
                  all.append(added);
                  after = ReplayLinkAnswers(all, &damage);
                  return added;
              });
        // No result is either an unknown token or a failed register. The refusals set in the
        // callback are looked at only after this.
        if (!taken)
            return links.LastError().isEmpty() ? Text(404, QStringLiteral("Ссылка не найдена.")) : Unavailable(links.LastError());
        if (gone)
            return Text(410, gone->heading + u'.');
        if (!refusal.isEmpty())
            return Text(400, refusal);
        if (!after)
            return Text(500, QStringLiteral("the answers of this link do not replay (%1)").arg(damage));
        // A repeat of the last answer also gets here, so a test whose storing failed is tried
        // again, while a link already marked finished is left alone.
        if (after->screen.kind == LinkScreen::Done && !taken->link.finished && !Finish(links, taken->link, *after, &why))
            return Unavailable(why);
        return StateReply(after->screen);
    }
};

// Impl only keeps the reference while this object is being built. The header declares `d` last, so
// the other members exist by then.
LinkService::LinkService(QString location) : d(std::make_unique<Impl>(*this, std::move(location))) {}

// Defined here because the header knows Impl only by name, and unique_ptr needs the whole type to
// delete it.
LinkService::~LinkService() = default;

LinkReply LinkService::Handle(const LinkRequest& request)
{
    if (request.body.size() > LinkMaxBody)
        return Text(413, QStringLiteral("the body is over %1 bytes").arg(LinkMaxBody));
    const Route route = RouteOf(request.path);
    const bool post = route.kind == Route::Answer;
    // Unknown paths skip the method check and get 404 whatever the method; for known ones a wrong
    // method ends here, before the token is looked at.
    if (route.kind != Route::None && request.method != (post ? "POST" : "GET"))
        return Text(405, QStringLiteral("use %1").arg(QLatin1String(post ? "POST" : "GET")));
    switch (route.kind) {
    case Route::Style:
        return Reply(200, "text/css; charset=utf-8", d->style);
    case Route::Script:
        return Reply(200, "text/javascript; charset=utf-8", d->script);
    case Route::Page:
        return d->PageOf(route.token);
    case Route::State:
        return d->StateOf(route.token);
    case Route::Answer:
        return d->AnswerOf(route.token, request.body);
    case Route::None:
        break;
    }
    return NotFoundPage();
}
