/*
 * Shows a fixed rich text over its parent and reports a press anywhere on it. The text never
 * changes after construction, so the font depends only on the screen's size: each resize runs
 * FitText(), which tries sizes and compares NeededHeight() with AvailableHeight(). The widget
 * starts hidden and does not hide itself when pressed; that is left to whoever receives dismissed.
 */
#include "gui/main/InstructionScreen.h"

#include "gui/common/Application.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// The keys are those the main window takes during a test.
const char* const InstructionHtml =
    "<p style='font-size:large'><b>Перед началом теста</b></p>"
    "<p>Сейчас на экране будут появляться цветные карточки: сначала пять серых, затем пары "
    "цветов.</p>"
    "<p>Каждый раз выбирайте цвет, который <b>вам приятнее всего сейчас</b>. Не думайте о моде, "
    "о цвете своей одежды или о том, подошёл бы он к комнате: оценивайте только сам цвет.</p>"
    "<p>Выбранная серая карточка исчезает, и из оставшихся снова выбирается самая приятная. "
    "Отвечайте не раздумывая: правильных и неправильных ответов здесь нет.</p>"
    "<p>Карточку выбирают щелчком мыши или клавишей: <b>←</b> и <b>→</b>&nbsp;— левая и правая "
    "карточка пары, <b>1</b>–<b>5</b>&nbsp;— серые карточки по порядку: верхний ряд слева "
    "направо, средняя, нижний ряд.</p>"
    "<p>В тесте семь секций, он занимает около десяти минут.</p>"
    "<p><b>Чтобы начать, щёлкните мышью или нажмите пробел или Enter.</b></p>";

// Used both by the layout and by the two height methods, which must agree for the fit to be right.
constexpr int Margin = 16;
// Font sizes in pixels, both ends included in the search.
constexpr int LargestFont = 19, SmallestFont = 9;

} // namespace

InstructionScreen::InstructionScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InstructionScreen"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button); // the client area's button face
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("InstructionText"));
    m_text->setTextFormat(Qt::RichText);
    m_text->setText(QString::fromUtf8(InstructionHtml));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents); // a click on the text is a click on the screen
    QPalette text = m_text->palette();
    text.setColor(QPalette::WindowText, QColor(0x00, 0x40, 0x80)); // the welcome text's colour
    m_text->setPalette(text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->addWidget(m_text);
    hide();
}

QString InstructionScreen::Text() const { return m_text->text(); }

// Worked out from the screen's own width, not the label's: a screen 400 wide gives the text 368.
int InstructionScreen::NeededHeight() const { return m_text->heightForWidth(width() - 2 * Margin); }

int InstructionScreen::AvailableHeight() const { return height() - 2 * Margin; }

void InstructionScreen::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // The press's time goes along, as with a card's chosen signal.
    emit dismissed(event->timestamp());
}

void InstructionScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitText();
}

// The largest size whose text fits the screen: large on a big window, still whole on the
// smallest one.
void InstructionScreen::FitText()
{
    for (int pixels = LargestFont; pixels >= SmallestFont; --pixels) {
        // The font has to be set before measuring, because NeededHeight() asks the label itself.
        // Sizes go down from 19, and the first that fits stays: in a screen 300 high, the first
        // whose text needs at most 268. If even 9 is too tall, the label keeps 9.
        m_text->setFont(SansFont(pixels));
        if (NeededHeight() <= AvailableHeight())
            return;
    }
}
