/*
 * Shows one call's row from the Calls table (direction, start time, duration, device) and, for
 * each side, its number, name, extra text and picture, letting the user look a number up, add or
 * open its contact, change the number and call it back. Each side is addressed by index, 0 for the
 * caller and 1 for the callee, and `party` bundles that side's widgets, call-record property names
 * and per-window state. ShowWithCall loads the form once, then RefreshDetails re-reads the row and
 * fillParty fills each side, starting lookups, contact finds and picture reads that answer later.
 * Those late answers carry the call ID and a per-side counter taken when asked, and are ignored
 * once the window shows another call or a newer request was made. Unload, run from done and
 * closeEvent, stops pending picture reads, closes the contact connection and removes temporary
 * picture files.
 */
#include "callwindows/frmCallDetails.h"

#include "callwindows/CallWindowsHost.h"
#include "callwindows/ContactPicture.h"
#include "callwindows/PartyPicture.h"
#include "callwindows/PictureLoad.h"
#include "callwindows/frmStartCall.h"
#include "common/ContactGone.h"
#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/FormTranslator.h"
#include "common/Form_ControlPos.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "common/WindowHints.h"
#include "common/WindowPlacement.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbValues.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/outlook/OutlookItem.h"
#include "platform/paths/Paths.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace {

// Settings section under which RestoreWindowPos and SaveWindowPos keep this window's placement.
const QString kSection = QStringLiteral("CallDetailsWin");
// Joined to the program folder in the constructor to form m_contactManagerPath, which
// AddNewContact and OpenContact check with isFile before starting it.
const QString kContactManagerProgram = QStringLiteral("calindo-contactmanager");

// Translates through the program's translation table; the texts passed here use %s where an entry
// of params is put in.
QString tr_(const QString& text, const QVariantList& params = {})
{
    return ProgramLocGuru().getTranslation(text, params);
}

// Twips to pixels, rounded to the nearest whole pixel: at 15 twips per pixel, 4635 twips gives 309
// pixels.
int pxX(double twips)
{
    return int(std::lround(twips / basFuncs::TwipsPerPixelX()));
}

// Same as pxX for the vertical axis, which may have its own twips-per-pixel value.
int pxY(double twips)
{
    return int(std::lround(twips / basFuncs::TwipsPerPixelY()));
}

// All four values are in twips; left and width go through the horizontal scale, top and height
// through the vertical one.
void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(pxX(left), pxY(top), pxX(width), pxY(height));
}

// A database null shows as an empty label rather than a converted value.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Database errors keep their own details through ErrInfoOf; COM errors keep their description,
// number and source; any other exception gives its what() text with number 0.
ErrInfo errInfo(const std::exception& error)
{
    if (const auto* dbError = dynamic_cast<const db::DbError*>(&error))
        return ErrInfoOf(*dbError);
    if (const auto* comError = dynamic_cast<const ComError*>(&error))
        return ErrInfo{comError->description(), int(comError->number()), comError->source(), 0};
    return ErrInfo{QString::fromUtf8(error.what()), 0, QStringLiteral("Calindo"), 0};
}

// Draws a 16 by 16 icon on a transparent pixmap; any kind other than 0 or 1 gives the handset.
QIcon drawnIcon(int kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x50, 0xa0), 2));
    switch (kind) {
    case 0: // look up: a magnifier
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.drawLine(9, 9, 14, 14);
        break;
    case 1: // add: a plus
        p.drawLine(8, 2, 8, 14);
        p.drawLine(2, 8, 14, 8);
        break;
    default: // call: a handset
        p.drawArc(QRectF(2, 2, 12, 12), 200 * 16, 140 * 16);
        p.drawLine(3, 11, 5, 13);
        p.drawLine(11, 3, 13, 5);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

// Builds every widget, places it in twips and wires the signals; the translation, font and layout
// work waits for Form_Load on the first ShowWithCall. A null host falls back to the program's
// shared host.
frmCallDetails::frmCallDetails(CallWindowsHost* host, QWidget* owner)
    : QDialog(owner), m_host(host ? host : &callwindows::host()),
      m_runProgram(&mShellExecute::ShellAndContinueWhenEnded),
      m_contactManagerPath(paths::programDir() + QLatin1Char('/') + kContactManagerProgram)
{
    setObjectName(QStringLiteral("frmCallDetails"));
    setWindowTitle(QStringLiteral("Call details"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setModal(false);
    // A window of the call history's, not a task of its own.
    windowhints::keepOutOfTaskbar(this);
    // Returns nullopt when the user cancels, so ChangeNumber can tell a cancel from an empty
    // answer.
    m_inputBox = [this](const QString& prompt, const QString& title, const QString& preset) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, preset, &ok);
        if (!ok)
            return std::nullopt;
        return answer;
    };

    const auto label = [this](QWidget* parent, const char* name) {
        auto* l = new QLabel(parent);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    // Each tool button shows one of the drawn icons: 0 magnifier, 1 plus, 2 handset.
    const auto tool = [](QWidget* parent, const char* name, const QString& tip, int icon) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setIcon(drawnIcon(icon));
        return b;
    };
    lbldirection = label(this, "lbldirection");
    lblCallTime = label(this, "lblCallTime");
    lblDuration = label(this, "lblDuration");
    lblDevice = label(this, "lblDevice");
    fraCaller = new QGroupBox(QStringLiteral("Caller"), this);
    fraCaller->setObjectName(QStringLiteral("fraCaller"));
    fraCalled = new QGroupBox(QStringLiteral("Callee"), this);
    fraCalled->setObjectName(QStringLiteral("fraCalled"));
    imgCallerBorder = label(fraCaller, "imgCallerBorder");
    imgCalledBorder = label(fraCalled, "imgCalledBorder");
    // A party without a picture of its own shows the default one in its place.
    imgCaller = new callwindows::PartyPicture(fraCaller);
    imgCaller->setObjectName(QStringLiteral("imgCaller"));
    imgCalledUser = new callwindows::PartyPicture(fraCalled);
    imgCalledUser->setObjectName(QStringLiteral("imgCalledUser"));
    lblCallerName = label(fraCaller, "lblCallerName");
    lblCalledName = label(fraCalled, "lblCalledName");
    lblCallerNumber = label(fraCaller, "lblCallerNumber");
    lblCalledNumber = label(fraCalled, "lblCalledNumber");
    lblCallerExtrainfo = label(fraCaller, "lblCallerExtrainfo");
    lblCalledExtrainfo = label(fraCalled, "lblCalledExtrainfo");
    btnLookupCallerName = tool(fraCaller, "btnLookupCallerName", QStringLiteral("Lookup caller's name from number"), 0);
    btnLookupCalled = tool(fraCalled, "btnLookupCalled", QStringLiteral("Lookup called name from number"), 0);
    btnAddNewCallerContact =
        tool(fraCaller, "btnAddNewCallerContact", QStringLiteral("Add a new contact with this data"), 1);
    btnAddNewCalledContact =
        tool(fraCalled, "btnAddNewCalledContact", QStringLiteral("Add a new contact with this data"), 1);
    btnCallCaller = tool(fraCaller, "btnCallCaller", QStringLiteral("Call this user"), 2);
    btnCallCalled = tool(fraCalled, "btnCallCalled", QStringLiteral("Call this user"), 2);
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("&OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // A left-button release starts the side's timer and its timeout opens the contact. OpenContact
    // stops it on the first tick, so it fires once even though it repeats; a double click within
    // the 200 ms runs ChangeNumber, which stops it, so editing the number does not also open the
    // contact.
    tmrOpenCaller = new QTimer(this);
    tmrOpenCaller->setObjectName(QStringLiteral("tmrOpenCaller"));
    tmrOpenCalled = new QTimer(this);
    tmrOpenCalled->setObjectName(QStringLiteral("tmrOpenCalled"));
    for (QTimer* t : {tmrOpenCaller, tmrOpenCalled}) {
        t->setInterval(200);
        t->setSingleShot(false);
    }

    // Positions and sizes are in twips and become pixels through the display's twips-per-pixel
    // values.
    placeTwips(lbldirection, 195, 195, 4635, 225);
    placeTwips(lblCallTime, 195, 465, 4635, 225);
    placeTwips(lblDuration, 195, 735, 4635, 225);
    placeTwips(lblDevice, 195, 1035, 4635, 225);
    placeTwips(fraCaller, 195, 1560, 4635, 1485);
    placeTwips(fraCalled, 195, 3210, 4635, 1485);
    // The border labels are placed inside their group boxes, so these coordinates are relative to
    // each frame.
    placeTwips(imgCallerBorder, 130, 270, 915, 1080);
    placeTwips(imgCalledBorder, 130, 270, 915, 1080);
    // Each party's picture takes its frame's whole inside, so that a picture drawn whole in its own proportions is as
    // large as the frame allows.
    imgCaller->setGeometry(callwindows::PictureInsideFrame(imgCallerBorder->geometry()));
    imgCalledUser->setGeometry(callwindows::PictureInsideFrame(imgCalledBorder->geometry()));
    placeTwips(lblCallerName, 1140, 390, 2985, 240);
    placeTwips(lblCalledName, 1140, 390, 2850, 225);
    placeTwips(lblCallerNumber, 1140, 705, 3120, 225);
    placeTwips(lblCalledNumber, 1140, 705, 3120, 225);
    placeTwips(lblCallerExtrainfo, 1140, 1020, 3120, 225);
    placeTwips(lblCalledExtrainfo, 1140, 1020, 3120, 225);
    // The buttons are found by object name in each frame, so these names must match the ones given
    // when the buttons were made.
    for (QGroupBox* frame : {fraCaller, fraCalled}) {
        placeTwips(frame->findChild<QToolButton*>(frame == fraCaller ? "btnLookupCallerName" : "btnLookupCalled"), 4200,
                   195, 345, 345);
        placeTwips(
            frame->findChild<QToolButton*>(frame == fraCaller ? "btnAddNewCallerContact" : "btnAddNewCalledContact"),
            4200, 585, 345, 345);
        placeTwips(frame->findChild<QToolButton*>(frame == fraCaller ? "btnCallCaller" : "btnCallCalled"), 4200, 990,
                   345, 345);
    }
    placeTwips(btnHelp, 1080, 4980, 1120, 340);
    placeTwips(btnCancel, 2325, 4980, 1120, 340);
    placeTwips(btnOk, 3600, 4980, 1120, 340);
    // The dialog's starting size, in twips like its controls; RestoreWindowPos in Form_Load may
    // then change it.
    resize(pxX(5070), pxY(5535));

    // The frame lies behind each party's picture place, stretched to its own place; the picture draws itself whole.
    for (QLabel* frame : {imgCallerBorder, imgCalledBorder}) {
        frame->setPixmap(callwindows::DefaultCallerFrame());
        frame->setScaledContents(true);
    }
    // Only the number labels are bold; Highlight and RemoveHighlighting change colour and
    // underline but keep the bold weight.
    for (QLabel* number : {lblCallerNumber, lblCalledNumber}) {
        QFont bold = number->font();
        bold.setBold(true);
        number->setFont(bold);
    }
    // Mouse tracking lets MouseMove arrive with no button held. The filter on each side's widgets
    // drives highlight, open and number change, and the filter on the dialog itself catches F1 and
    // clears the highlight.
    setMouseTracking(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{fraCaller, fraCalled, imgCaller, imgCalledUser, lblCallerName, lblCalledName,
                                         lblCallerNumber, lblCalledNumber, lblCallerExtrainfo, lblCalledExtrainfo}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    installEventFilter(this);

    // Each button passes its side's index to the shared handler: 0 for the caller, 1 for the
    // callee.
    connect(btnLookupCallerName, &QToolButton::clicked, this, [this] { LookupParty(0); });
    connect(btnLookupCalled, &QToolButton::clicked, this, [this] { LookupParty(1); });
    connect(btnAddNewCallerContact, &QToolButton::clicked, this, [this] { AddNewContact(0); });
    connect(btnAddNewCalledContact, &QToolButton::clicked, this, [this] { AddNewContact(1); });
    connect(btnCallCaller, &QToolButton::clicked, this, [this] { CallBack(0); });
    connect(btnCallCalled, &QToolButton::clicked, this, [this] { CallBack(1); });
    connect(tmrOpenCaller, &QTimer::timeout, this, [this] { OpenContact(0); });
    connect(tmrOpenCalled, &QTimer::timeout, this, [this] { OpenContact(1); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOk_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnHelp, &QPushButton::clicked, this, [] { basCalindo::OpenHelp(QStringLiteral("callhistory")); });
}

// Removes the temporary pictures still held; after Unload both paths are empty, so nothing is
// removed twice.
frmCallDetails::~frmCallDetails()
{
    for (const QString& file : {m_callerTemp, m_calledTemp})
        if (!file.isEmpty())
            QFile::remove(file);
}

// Returns a bundle of pointers by value. Contact and temp-path members point into the window's own
// fields, so writing through a copy changes the window's state. The property names address the
// call record's dynamic properties, and the unknown-name text is a translation template taking the
// number.
frmCallDetails::Party frmCallDetails::party(int which)
{
    if (which == 0)
        return Party{imgCaller,           lblCallerName,       lblCallerNumber,
                     lblCallerExtrainfo,  btnLookupCallerName, btnAddNewCallerContact,
                     btnCallCaller,       tmrOpenCaller,       "CallerID",
                     "CallerGUID",        "CallerName",        "CallerExtra",
                     "Unknown caller %s", &m_caller,           &m_callerTemp};
    return Party{imgCalledUser,
                 lblCalledName,
                 lblCalledNumber,
                 lblCalledExtrainfo,
                 btnLookupCalled,
                 btnAddNewCalledContact,
                 btnCallCalled,
                 tmrOpenCalled,
                 "CalledID",
                 "CalledGUID",
                 "CalledName",
                 "CalledExtra",
                 "Unknown called contact %s",
                 &m_called,
                 &m_calledTemp};
}

int frmCallDetails::contactSource() const
{
    return m_host->contactSource();
}

// Sets m_loaded first, since other methods check it. The layout helper is made only once even
// though Form_Load runs again on each ShowWithCall after an Unload; the saved window position is
// restored every time.
void frmCallDetails::Form_Load()
{
    m_loaded = true;
    FormTranslator(ProgramLocGuru()).TranslateForm(this);
    basFuncs::SetFormFont(this);
    if (!m_ControlPos) {
        m_ControlPos = new Form_ControlPos(this);
        m_ControlPos->Init(this);
        for (QWidget* w : {lbldirection, lblCallTime, lblDuration, lblDevice})
            m_ControlPos->Add(w, 0, 0, 1, 0, false);
        m_ControlPos->Add(fraCaller, 0, 1, 1, 0, false);
        for (QWidget* w : {lblCallerName, lblCallerNumber, lblCallerExtrainfo})
            m_ControlPos->Add(w, 0, 0, 1, 0, false);
        for (QWidget* w : {btnAddNewCallerContact, btnLookupCallerName, btnCallCaller})
            m_ControlPos->Add(w, 1, 0, 0, 0, false);
        m_ControlPos->Add(fraCalled, 0, 1, 1, 0, false);
        for (QWidget* w : {lblCalledName, lblCalledNumber, lblCalledExtrainfo})
            m_ControlPos->Add(w, 0, 0, 1, 0, false);
        for (QWidget* w : {btnAddNewCalledContact, btnLookupCalled, btnCallCalled})
            m_ControlPos->Add(w, 1, 0, 0, 0, false);
        for (QWidget* w : {btnCancel, btnHelp, btnOk})
            m_ControlPos->Add(w, 1, 1, 0, 0, false);
    }
    basFuncs::RestoreWindowPos(this, kSection, true);
}

// Can be called again on a window already shown, with the same or another call. Each call to it
// invalidates pending lookups, clears both pictures and re-reads everything.
void frmCallDetails::ShowWithCall(qint32 CallID, QWidget* Owner)
{
    if (!m_loaded)
        Form_Load();
    m_Owner = Owner;
    // A lookup still under way belongs to the window as it was shown before.
    ++m_partyLookups[0];
    ++m_partyLookups[1];
    // Another call starts unchanged and savable.
    if (CallID != m_CallID) {
        m_bChanged = false;
        m_rowGone = false;
    }
    // Stored before RefreshDetails, which reads the row and records this ID for late answers to
    // compare against.
    m_CallID = CallID;
    // The call's parties bring their own pictures: one without any shows the default, never the picture of the
    // call shown before, nor one still read for it.
    clearPicture(imgCaller);
    clearPicture(imgCalledUser);
    // Contact source 1 is the contact database; its connection is opened here so that the contact
    // checks in fillParty can use it.
    if (contactSource() == 1) {
        const auto conn = m_host->contactConnection();
        if (conn && !conn->isOpen()) {
            try {
                conn->open(basCalindo::GetRegSetting("Data", "ConnectString", QString()).toString());
            } catch (const db::DbError&) {
                // A later step opens it on demand.
            }
        }
    }
    // A plain re-read: nothing is saved and no number is looked up.
    RefreshDetails(false, false, false);
    // A failure to show is reported through the common error report rather than passed to the
    // caller.
    try {
        show();
        raise();
    } catch (const std::exception& error) {
        basFuncs::RaiseError(QString(), errInfo(error), true);
    }
}

// Closes and opens the connection again with the stored connect string, so that the reads that
// follow use a new connection. Returns false when there is no connection or opening fails.
bool frmCallDetails::reopenContactConnection()
{
    const auto conn = m_host->contactConnection();
    if (!conn)
        return false;
    try {
        conn->close();
        conn->open(basCalindo::GetRegSetting("Data", "ConnectString", QString()).toString());
    } catch (const db::DbError&) {
        return false;
    }
    return true;
}

// Does nothing once the row is known to be gone or no call record was made. SaveParties returning
// 0 marks the row gone, so every later save is skipped as well.
void frmCallDetails::saveCall()
{
    if (m_rowGone || !m_Call)
        return;
    try {
        QVariantList args;
        const int result = latebind::call(m_Call, QStringLiteral("SaveParties"), args).toInt();
        if (result == 0)
            m_rowGone = true;
    } catch (const ComError& error) {
        basFuncs::RaiseError(QString(), errInfo(error), true);
    }
}

// With bSaveCall, which comes after the contact manager ends or the number is changed, it first
// starts any lookups asked for, unloads the owner and saves the call record, then re-reads the
// row. With source 1, a failed reconnect stops the whole refresh, so nothing is saved or re-read.
void frmCallDetails::RefreshDetails(bool bSaveCall, bool bLookupCaller, bool bLookupCalled)
{
    const int source = contactSource();
    if (bSaveCall) {
        if (source == 1 && !reopenContactConnection())
            return;
        // These lookups are only started here. Their answers come later and write into whichever
        // call record is current then, because RefreshDetails does not bump m_partyLookups.
        if (source == 1 || source == 2) {
            // After the contact manager the window itself looks again: nobody asked to hear that nothing was found.
            if (bLookupCalled)
                lookupParty(1, false);
            if (bLookupCaller)
                lookupParty(0, false);
        }
        // The owner is told to unload with argument 0 through late binding; an owner that cannot
        // answer is left as it is.
        if (m_Owner) {
            try {
                QVariantList args{QVariant::fromValue<qint16>(0)};
                latebind::call(m_Owner, QStringLiteral("Form_Unload"), args);
            } catch (const ComError&) {
                // An owner without the member keeps its state itself.
            }
        }
        saveCall();
    }
    try {
        // Both sides start with no contact, so a click before fillParty runs opens nothing.
        m_caller = Contact{};
        m_called = Contact{};
        for (int which : {0, 1}) {
            // A look for a contact of what the window showed before is answered to nobody.
            ++m_partyFinds[which];
            m_finding[which] = false;
            m_openWhenFound[which] = false;
        }
        // Any source but 0 offers "+" for now; fillParty disables it again when a found contact
        // makes it pointless.
        btnAddNewCallerContact->setEnabled(source != 0);
        btnAddNewCalledContact->setEnabled(source != 0);

        // The old record goes later, not at once, since a pending callback may still hold it in
        // this event-loop turn. The new record is a child of the window, and a LoadCall that fails
        // marks the row gone.
        if (m_Call)
            m_Call->deleteLater();
        m_Call = m_host->newCallRecord(this);
        if (m_Call) {
            QVariantList args{m_CallID};
            if (!latebind::call(m_Call, QStringLiteral("LoadCall"), args).toBool())
                m_rowGone = true;
        }

        // A missing or closed calls connection is thrown as a database error, so it takes the same
        // report path as a failed query.
        const auto conn = m_host->callsConnection();
        if (!conn || !conn->isOpen())
            throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
        // The call ID is passed as a bound parameter, not pasted into the SQL.
        const db::Recordset rs = conn->execute(QStringLiteral("SELECT * FROM Calls WHERE CallID=?"), {m_CallID});
        // No row means the call was deleted; m_rowGone stops later saves before the error is
        // reported.
        if (rs.eof()) {
            m_rowGone = true;
            throw db::DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."),
                              3021);
        }
        // The user's own picture goes on the local side: the callee for an incoming call, the
        // caller for an outgoing one.
        const QString userPicture = paths::dataDir() + QStringLiteral("user.bmp");
        if (db::fromDbBool(rs.value(QStringLiteral("Incoming")))) {
            lbldirection->setText(tr_(QStringLiteral("Incoming call")));
            showPictureFile(imgCalledUser, userPicture);
        } else {
            lbldirection->setText(tr_(QStringLiteral("Outgoing call")));
            showPictureFile(imgCaller, userPicture);
        }
        const QDateTime start = db::fromDbDate(rs.value(QStringLiteral("CallDate")));
        // An invalid or null date shows as empty text rather than an invalid-date string.
        lblCallTime->setText(start.isValid() ? QLocale().toString(start, QLocale::ShortFormat) : QString());
        const QDateTime end = db::fromDbDate(rs.value(QStringLiteral("CallEnd")));
        // The same seconds as the call history's column shows.
        if (db::fromDbBool(rs.value(QStringLiteral("Answered"))) && end.isValid() && start.isValid())
            lblDuration->setText(
                tr_(QStringLiteral("Duration: %s"), {basFuncs::FormatDuration(double(basFuncs::CallDurationSeconds(
                                                        rs.value(QStringLiteral("CallDuration")), start, end)))}));
        else
            lblDuration->setText(tr_(QStringLiteral("Not answered")));
        lblDevice->setText(text(rs.value(QStringLiteral("CalledDevice"))));

        // The caller is filled before the callee; both take their values from the same row.
        fillParty(0, rs.value(QStringLiteral("CallerID")), rs.value(QStringLiteral("CallerName")),
                  rs.value(QStringLiteral("CallerExtra")), rs.value(QStringLiteral("CallerGUID")));
        fillParty(1, rs.value(QStringLiteral("CalledID")), rs.value(QStringLiteral("CalledName")),
                  rs.value(QStringLiteral("CalledExtra")), rs.value(QStringLiteral("CalledGUID")));
    } catch (const std::exception& error) {
        basFuncs::RaiseError(QString(), errInfo(error), true);
    }
}

// Example: a side with an empty number and an empty name gets "(unknown)" as its name, with lookup
// and call disabled. A null GUID leaves the contact empty, and the add button keeps what
// RefreshDetails set.
void frmCallDetails::fillParty(int which, const QVariant& id, const QVariant& name, const QVariant& extra,
                               const QVariant& guid)
{
    const Party p = party(which);
    const QString unknown = tr_(QStringLiteral("(unknown)"));
    const QString number = text(id);
    // Names are plain text, never markup.
    for (QLabel* l : {p.number, p.name, p.extra})
        l->setTextFormat(Qt::PlainText);
    p.number->setText(number);
    // The number is compared with the translated "(unknown)" text, so a side that shows that text
    // cannot be looked up or called.
    p.lookup->setEnabled(!number.isEmpty() && number != unknown);
    p.name->setText(text(name));
    p.extra->setText(text(extra));
    *p.contact = Contact{};
    if (!guid.isNull()) {
        // Worked out before the name may be replaced by "(unknown)" below, so a side with nothing
        // at all gets no "+".
        const bool hasData = !number.isEmpty() || !p.name->text().isEmpty();
        // The address book is asked in the background and answers through takePartyContact; other
        // sources are answered here at once.
        if (contactSource() == 2) {
            findPartyContact(which, guid.toString(), hasData);
        } else {
            LoadContactPicture(guid.toString(), which);
            *p.contact = GetPartyContact(guid.toString());
            p.add->setEnabled(hasData && !p.contact->found);
        }
    }
    p.call->setEnabled(!number.isEmpty() && number != unknown);
    if (number.isEmpty() && p.name->text().isEmpty())
        p.name->setText(unknown);
}

// All picture reads of a label go through its one loader, so the last read that gives a picture
// wins even when reads overlap.
void frmCallDetails::showPictureFile(QLabel* picture, const QString& file, callwindows::PictureLoad::Done done)
{
    callwindows::PictureLoad::of(picture)->read(file, std::move(done));
}

// The loader's stop answers pending reads with Dropped, whose callbacks remove their temporary
// copies.
void frmCallDetails::clearPicture(QLabel* picture)
{
    // A picture still being read for the party would come after this and undo it.
    callwindows::PictureLoad::of(picture)->stop();
    picture->clear();
}

// An empty GUID gives a contact neither found nor gone. For source 2, an exception from the item
// lookup counts as not found, not as gone; any source other than 1 or 2 gives an empty contact.
frmCallDetails::Contact frmCallDetails::GetPartyContact(const QString& sGuid)
{
    Contact contact;
    if (sGuid.isEmpty())
        return contact;
    const int source = contactSource();
    if (source == 2) {
        QObject* item = nullptr;
        try {
            item = m_host->OutlookItemById(sGuid);
        } catch (...) {
            item = nullptr;
        }
        if (item) {
            contact.found = true;
            contact.key = sGuid;
            contact.item = item;
        }
    } else if (source == 1) {
        const auto conn = m_host->contactConnection();
        const callwindows::ContactRow row =
            conn ? callwindows::ContactExists(*m_host, *conn, sGuid) : callwindows::ContactRow::NotAsked;
        if (row == callwindows::ContactRow::Found) {
            contact.found = true;
            contact.key = sGuid;
        }
        // A key the database was asked for and has no row of: the contact was deleted since the call. A table without
        // its key column names no contact: the party is as one not found.
        contact.gone = row == callwindows::ContactRow::NotThere;
    }
    return contact;
}

// Used for the address book only. The counter value taken here lets the answer be ignored once a
// newer find, lookup or refresh has bumped it, or the window is gone or shows another call.
// m_finding tells OpenContact to wait for the answer.
void frmCallDetails::findPartyContact(int which, const QString& sGuid, bool hasData)
{
    const Party p = party(which);
    *p.contact = Contact{};
    // Until it is known whether the card is still there, no new contact is offered for it.
    p.add->setEnabled(false);
    const int asked = ++m_partyFinds[which];
    m_finding[which] = true;
    QPointer<frmCallDetails> self(this);
    const qint32 callId = m_CallID;
    // The lambda holds a QPointer rather than the raw window, since the answer may come after the
    // window is destroyed.
    m_host->OutlookItemLater(sGuid, [self, which, asked, callId, sGuid, hasData](QObject* item) {
        if (!self || self->m_CallID != callId || self->m_partyFinds[which] != asked)
            return;
        // The answer may come from the event loop, where nobody else would report a failure.
        try {
            self->takePartyContact(which, sGuid, item, hasData);
        } catch (const std::exception& error) {
            basFuncs::RaiseError(QString(), errInfo(error), true);
        }
    });
}

// Loads the picture whether or not the card was found. A null item with a non-empty GUID marks the
// contact gone. If the user clicked while the find ran, the click is answered now by opening the
// card or saying it is gone.
void frmCallDetails::takePartyContact(int which, const QString& sGuid, QObject* item, bool hasData)
{
    const Party p = party(which);
    m_finding[which] = false;
    LoadContactPicture(sGuid, which);
    if (item)
        *p.contact = Contact{true, sGuid, item};
    else
        p.contact->gone = !sGuid.isEmpty();
    p.add->setEnabled(hasData && !p.contact->found);
    if (!m_openWhenFound[which])
        return;
    m_openWhenFound[which] = false;
    if (p.contact->found)
        OpenContact(which);
    else
        reportContactGone();
}

namespace {

// What finds the card again: its key, else its entry id.
QString keyOfCard(QObject* card)
{
    // An empty CardKey falls back to EntryID.
    const QString key = card->property("CardKey").toString();
    return key.isEmpty() ? card->property("EntryID").toString() : key;
}

// Writes the party's new card into the call's row, and nothing else of the call: what the window shows unconfirmed
// stays the window's until OK.
void storeCardOfCall(CallWindowsHost& host, qint32 callId, const char* guidProperty, const QString& key)
{
    // The record has no parent and the unique_ptr deletes it on return. A LoadCall that fails
    // writes nothing.
    std::unique_ptr<QObject> record(host.newCallRecord(nullptr));
    if (!record)
        return;
    QVariantList load{callId};
    if (!latebind::call(record.get(), QStringLiteral("LoadCall"), load).toBool())
        return;
    record->setProperty(guidProperty, key);
    QVariantList none;
    latebind::call(record.get(), QStringLiteral("SaveParties"), none);
}

} // namespace

// Remembers the new card with the call it was made for, so OpenContact can show it again while it
// is still unsaved. The save handler captures the host and call ID by value, not through the
// window, so the key is written even after the window is closed.
void frmCallDetails::watchAddedCard(int which, QObject* card)
{
    m_addedCard[which] = card;
    m_addedCardCall[which] = m_CallID;
    auto* item = qobject_cast<outlook::OutlookItem*>(card);
    if (!item)
        return;
    // The card outlives the window (the user may close the window first): the call takes the card all the same.
    const qint32 callId = m_CallID;
    const char* guidProperty = party(which).guidProperty;
    CallWindowsHost* host = m_host;
    // The connection's context is the item, so the handler goes with the card.
    // Qt::SingleShotConnection lets only the first save write its key.
    connect(
        item, &outlook::OutlookItem::saved, item,
        [self = QPointer<frmCallDetails>(this), host, which, callId, guidProperty, item] {
            try {
                storeCardOfCall(*host, callId, guidProperty, keyOfCard(item));
                // The window takes the card only while it is loaded and still shows the same call.
                if (self && self->m_loaded && self->m_CallID == callId)
                    self->takeAddedCard(which, item);
            } catch (const std::exception& error) {
                basFuncs::RaiseError(QString(), errInfo(error), true);
            }
        },
        Qt::SingleShotConnection);
}

// Sets the call record's GUID property, so a later save on OK keeps the link. Bumping m_partyFinds
// makes any find still under way answer to nobody.
void frmCallDetails::takeAddedCard(int which, QObject* card)
{
    const Party p = party(which);
    const QString key = keyOfCard(card);
    if (m_Call)
        m_Call->setProperty(p.guidProperty, key);
    ++m_partyFinds[which];
    m_finding[which] = false;
    m_openWhenFound[which] = false;
    m_addedCard[which] = nullptr;
    *p.contact = Contact{true, key, card};
    p.add->setEnabled(false);
    LoadContactPicture(key, which);
}

// Source 2 reports a missing card of the address book; every other source reports a missing
// database contact.
void frmCallDetails::reportContactGone()
{
    basFuncs::ReportContactGone(contactSource() == 2 ? basFuncs::ContactStore::AddressBook
                                                     : basFuncs::ContactStore::Database);
}

namespace {

// Canonical paths resolve links and ".." parts, and the trailing separator keeps, for example,
// "/tmpx/a" from counting as inside "/tmp". A file that does not exist has an empty canonical path
// and counts as outside.
bool inTempFolder(const QString& file)
{
    const QString folder = QFileInfo(m_FileSystem::GetTempFolder()).canonicalFilePath();
    const QString path = QFileInfo(file).canonicalFilePath();
    return !folder.isEmpty() && !path.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// Source 2 with no photo clears the picture. A photo outside the temp folder is shown and left
// alone; a temporary one, or the database's picture file, is shown with a callback that owns it.
// Any exception, or an unknown source, leaves the picture as it was.
void frmCallDetails::LoadContactPicture(const QString& sGuid, int which)
{
    const Party p = party(which);
    QString file;
    try {
        const int source = contactSource();
        if (source == 2) {
            file = m_host->OutlookContactPhoto(sGuid);
            if (file.isEmpty()) {
                clearPicture(p.picture);
                return;
            }
            // A photo saved for the window is its own, to be removed like the contact database's; the
            // address book's own picture file is only shown.
            if (!inTempFolder(file)) {
                showPictureFile(p.picture, file);
                return;
            }
        } else {
            if (source != 1)
                return;
            const auto conn = m_host->contactConnection();
            if (!conn)
                return;
            file = callwindows::ContactPictureFile(*conn, sGuid);
        }
    } catch (...) {
        return;
    }
    if (file.isEmpty())
        return;
    // The callback touches only the file when the picture is not shown, because Dropped can come
    // from the loader's destructor while the window is being destroyed. Example: reads A then B
    // both give pictures: A hears NotShown and its file is removed; B hears Shown and replaces the
    // earlier temp path, whose file is removed.
    showPictureFile(p.picture, file, [this, which, file](callwindows::PictureShown shown) {
        // A copy that is not shown goes at once, also when the window goes before it is read.
        if (shown != callwindows::PictureShown::Shown) {
            QFile::remove(file);
            return;
        }
        // The party's earlier temporary picture goes once another replaces it.
        QString* temp = party(which).tempPicture;
        if (!temp->isEmpty() && *temp != file)
            QFile::remove(*temp);
        *temp = file;
    });
}

// The button's lookup tells the user when nothing is found; lookups started by RefreshDetails do
// not.
void frmCallDetails::LookupParty(int which)
{
    lookupParty(which, true);
}

// The wait cursor set here is restored once: at once for an empty number, else in the answer,
// before the stale check. The unknown picture and empty name show while the directory is asked.
void frmCallDetails::lookupParty(int which, bool tellNotFound)
{
    const Party p = party(which);
    const QString number = p.number->text();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // What the party shows comes back when the lookup finds nobody.
    const QPixmap shownPicture = p.picture->pixmap();
    showPictureFile(p.picture, paths::dataDir() + QStringLiteral("unknown.bmp"));
    *p.contact = Contact{};
    // A look for the contact the party had is answered to nobody.
    ++m_partyFinds[which];
    m_finding[which] = false;
    m_openWhenFound[which] = false;
    // The call keeps its name, key and extra text until a contact is found: a lookup that finds nobody, or a
    // save before its answer comes, never loses what the line or the server delivered.
    p.name->clear();
    p.extra->clear();
    // Paints the cleared labels now, before control returns to the event loop.
    p.name->repaint();
    // Only the party's newest lookup of the call shown is taken.
    const int asked = ++m_partyLookups[which];
    if (number.isEmpty()) {
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    // A directory may be asked: the calls go on meanwhile, and the answer comes back here.
    QPointer<frmCallDetails> self(this);
    const qint32 callId = m_CallID;
    // The answer is dropped when the window is gone, shows another call, or a newer lookup of this
    // side was started.
    m_host->LookupNumberLater(number, [self, which, asked, callId, shownPicture, number,
                                       tellNotFound](const CallWindowsHost::PartyLookup& answer) {
        QGuiApplication::restoreOverrideCursor();
        if (!self || self->m_CallID != callId || self->m_partyLookups[which] != asked)
            return;
        // The answer may come from the event loop, where nobody else would report the contact's query failing.
        try {
            if (answer.found) {
                self->takePartyLookup(which, answer);
                return;
            }
            self->restoreParty(which, shownPicture);
        } catch (const std::exception& error) {
            basFuncs::RaiseError(QString(), errInfo(error), true);
            return;
        }
        if (tellNotFound)
            MsgBox::show(
                tr_(QStringLiteral("No contact was found for %s. The call keeps the name it came with."), {number}),
                msgbox::vbOKOnly | msgbox::vbInformation, QString(), self);
    });
}

// Stops the pending unknown-picture read before putting back the old pixmap, or that read would
// replace it. Name, extra and GUID come back from the call record, which the lookup left
// unchanged.
void frmCallDetails::restoreParty(int which, const QPixmap& shownPicture)
{
    const Party p = party(which);
    clearPicture(p.picture);
    if (!shownPicture.isNull())
        p.picture->setPixmap(shownPicture);
    if (!m_Call)
        return;
    p.name->setText(m_Call->property(p.nameProperty).toString());
    p.extra->setText(m_Call->property(p.extraProperty).toString());
    const QString guid = m_Call->property(p.guidProperty).toString();
    const bool hasData = !p.number->text().isEmpty() || !p.name->text().isEmpty();
    // A side without a GUID offers "+" for any source but 0.
    if (guid.isEmpty()) {
        p.add->setEnabled(contactSource() != 0);
    } else if (contactSource() == 2) {
        findPartyContact(which, guid, hasData);
    } else {
        LoadContactPicture(guid, which);
        *p.contact = GetPartyContact(guid);
        p.add->setEnabled(hasData && !p.contact->found);
    }
}

// Writes the answer into the call record's properties first, so a later save stores it, then shows
// it and resolves the contact as fillParty does. m_bChanged makes OK save the call.
void frmCallDetails::takePartyLookup(int which, const CallWindowsHost::PartyLookup& answer)
{
    const Party p = party(which);
    if (m_Call) {
        m_Call->setProperty(p.numberProperty, answer.number);
        m_Call->setProperty(p.guidProperty, answer.guid);
        m_Call->setProperty(p.nameProperty, answer.name);
        m_Call->setProperty(p.extraProperty, answer.extra);
    }
    p.number->setText(answer.number);
    p.name->setText(answer.name);
    p.extra->setText(answer.extra);
    const bool hasData = !p.number->text().isEmpty() || !p.name->text().isEmpty();
    if (contactSource() == 2) {
        findPartyContact(which, answer.guid, hasData);
    } else {
        LoadContactPicture(answer.guid, which);
        *p.contact = GetPartyContact(answer.guid);
        p.add->setEnabled(hasData && !p.contact->found);
    }
    m_bChanged = true;
}

QString frmCallDetails::contactManagerMissingText() const
{
    return tr_(QStringLiteral("Unable to find \"CalindoContactManager.exe\" in \"%s\""),
               {QFileInfo(m_contactManagerPath).absolutePath()});
}

// Example: number "(unknown)" and name "(unknown)" both become empty. Number "0123" with an empty
// name gives the address book card the side's unknown-name text with the number as its last name.
void frmCallDetails::AddNewContact(int which)
{
    const Party p = party(which);
    const int source = contactSource();
    // The window's "(unknown)" stands for a party the call brought neither a number nor a name of: the new contact
    // leaves what is not known empty rather than saving a card that says so.
    const QString unknown = tr_(QStringLiteral("(unknown)"));
    const QString number = p.number->text() == unknown ? QString() : p.number->text();
    const QString name = number.isEmpty() && p.name->text() == unknown ? QString() : p.name->text();
    try {
        if (source == 2) {
            QObject* item = m_host->NewOutlookContact();
            if (!item)
                return;
            // Set through late binding by property name on the new address book item.
            latebind::set(item, QStringLiteral("lastName"),
                          name.isEmpty() && !number.isEmpty() ? tr_(QLatin1String(p.unknownName), {number}) : name);
            latebind::set(item, QStringLiteral("HomeTelephoneNumber"), number);
            // Watched before it is displayed, so a save made from the displayed card is not
            // missed.
            watchAddedCard(which, item);
            m_host->DisplayOutlookItem(item->property("EntryID").toString());
            return;
        }
        if (source != 1)
            return;
        const QString program = m_contactManagerPath;
        // A missing program is reported with the folder it was looked for in.
        if (!QFileInfo(program).isFile()) {
            basFuncs::RaiseError(contactManagerMissingText(), std::nullopt, true);
            return;
        }
        // One argument per switch: a name or number can never become a switch of its own.
        const QStringList arguments{QStringLiteral("/command=new"),
                                    QStringLiteral("/number=\"") + number + QLatin1Char('"'),
                                    QStringLiteral("/name=\"") + name + QLatin1Char('"'),
                                    QStringLiteral("/extra=\"") + p.extra->text() + QLatin1Char('"')};
        // A failed start is reported; a started one refreshes this side when it ends, through
        // startContactManager.
        if (!startContactManager(which, arguments)) {
            basFuncs::RaiseError(QString(),
                                 ErrInfo{QStringLiteral("The program could not be started: ") + program, 5,
                                         QStringLiteral("Calindo"), 0},
                                 true);
        }
    } catch (const std::exception& error) {
        basFuncs::RaiseError(QString(), errInfo(error), true);
    }
}

// With no contact found, a click waits for a find still under way, shows again the unsaved card
// "+" made for this call, or says the contact is gone. A found contact opens in the address book
// or in the contact manager after its row is checked again.
void frmCallDetails::OpenContact(int which)
{
    const Party p = party(which);
    p.openTimer->stop();
    if (!p.contact->found) {
        // Its contact is still looked for: it opens once found, or the window says then that it is gone. A card
        // looked for and not found is gone now as well.
        if (m_finding[which]) {
            m_openWhenFound[which] = true;
        } else if (m_addedCard[which] && m_addedCardCall[which] == m_CallID) {
            // The card "+" made is still open to be completed: that is where the party is kept now.
            try {
                m_host->DisplayOutlookItem(m_addedCard[which]->property("EntryID").toString());
            } catch (const ComError& error) {
                basFuncs::RaiseError(QString(), errInfo(error), true);
            }
        } else if (p.contact->gone) {
            reportContactGone();
        }
        return;
    }
    // The highlight is removed before opening, so it does not stay on once the window is left for
    // the contact.
    RemoveHighlighting();
    const int source = contactSource();
    try {
        if (source == 2) {
            m_host->DisplayOutlookItem(p.contact->key);
            return;
        }
        if (source != 1)
            return;
        // The row may have been deleted since the window was filled: the editor would open empty on a key without
        // a row, so the click says that the contact is gone, as for an address book card, and offers to add it anew.
        const auto conn = m_host->contactConnection();
        const callwindows::ContactRow row =
            conn ? callwindows::ContactExists(*m_host, *conn, p.contact->key) : callwindows::ContactRow::NotAsked;
        // Said in a box: the contact manager would meet the same table.
        if (row == callwindows::ContactRow::Unanswered)
            return;
        if (row == callwindows::ContactRow::NotThere || row == callwindows::ContactRow::NoKeyColumn) {
            // A table without its key column names no contact by its key (said in the log): the party is as one not
            // found, which may be added anew.
            *p.contact = Contact{};
            p.contact->gone = row == callwindows::ContactRow::NotThere;
            p.add->setEnabled(!p.number->text().isEmpty() || !p.name->text().isEmpty());
            if (p.contact->gone)
                reportContactGone();
            return;
        }
        // Checked again at each open, since the program may have been removed since the window was
        // shown.
        const QString program = m_contactManagerPath;
        if (!QFileInfo(program).isFile()) {
            basFuncs::RaiseError(contactManagerMissingText(), std::nullopt, true);
            return;
        }
        // The stored key goes in as the GUID switch for the manager to open.
        const QStringList arguments{QStringLiteral("/command=open"), QStringLiteral("/guid=") + p.contact->key};
        startContactManager(which, arguments);
    } catch (const std::exception& error) {
        basFuncs::RaiseError(QString(), errInfo(error), true);
    }
}

// Returns false when no runner is set or the runner fails to start it. The end callback checks the
// window is still loaded and visible and shows the same call, then saves, reconnects and looks up
// only the side it was opened for.
bool frmCallDetails::startContactManager(int which, const QStringList& arguments)
{
    // Nothing waits for the contact manager: the window and the program go on while it is open. Its end brings
    // the party's refresh, which finds the contact as the user left it, unless the window has been closed or
    // shows another call by then: that call's parties are no business of this contact manager.
    const qint32 callId = m_CallID;
    return m_runProgram && m_runProgram(m_contactManagerPath, arguments, this, [this, which, callId] {
               if (!m_loaded || !isVisible() || m_CallID != callId)
                   return;
               try {
                   RefreshDetails(true, which == 0, which != 0);
               } catch (const std::exception& error) {
                   basFuncs::RaiseError(QString(), errInfo(error), true);
               }
           });
}

// Stops the open timer first, so the double click that brought it here does not also open the
// contact. A cancel or an unchanged number does nothing.
void frmCallDetails::ChangeNumber(int which)
{
    const Party p = party(which);
    p.openTimer->stop();
    const QString current = p.number->text();
    const std::optional<QString> answer =
        m_inputBox ? m_inputBox(tr_(QStringLiteral("New number")), tr_(QStringLiteral("Change the number")), current)
                   : std::nullopt;
    if (!answer || *answer == current)
        return;
    // Set on the record before RefreshDetails(true, ...), whose save writes the new number before
    // the row is read again.
    if (m_Call)
        m_Call->setProperty(p.numberProperty, *answer);
    p.number->setText(*answer);
    RefreshDetails(true, false, false);
    m_bChanged = true;
}

// The number is taken as the label shows it, including a number changed but not yet saved.
void frmCallDetails::CallBack(int which)
{
    const Party p = party(which);
    if (!m_host->Active()) {
        basFuncs::RaiseError(tr_(QStringLiteral("Please start Calindo services first from the main window.")),
                             std::nullopt, true);
        return;
    }
    frmStartCall::StartCall(p.number->text(), m_host);
}

// Only a side with a found contact is highlighted: blue, underlined and with a pointing hand,
// showing that a click opens it.
void frmCallDetails::Highlight(int which)
{
    const Party p = party(which);
    if (!p.contact->found)
        return;
    for (QLabel* l : {p.name, p.number, p.extra}) {
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        l->setPalette(palette);
        QFont font = l->font();
        font.setUnderline(true);
        l->setFont(font);
        l->setCursor(Qt::PointingHandCursor);
    }
    p.picture->setCursor(Qt::PointingHandCursor);
}

// Clears both sides whichever is highlighted, since the mouse may leave one side straight to the
// other's frame.
void frmCallDetails::RemoveHighlighting()
{
    for (int which : {0, 1}) {
        const Party p = party(which);
        for (QLabel* l : {p.name, p.number, p.extra}) {
            QPalette palette = l->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            l->setPalette(palette);
            QFont font = l->font();
            font.setUnderline(false);
            l->setFont(font);
        }
        for (QLabel* l : {p.name, p.number, p.extra})
            l->unsetCursor();
        p.picture->unsetCursor();
    }
}

// Saves only after a lookup took a contact or the number was changed; otherwise OK just closes.
void frmCallDetails::btnOk_Click()
{
    if (m_bChanged)
        saveCall();
    done(QDialog::Accepted);
}

void frmCallDetails::btnCancel_Click()
{
    done(QDialog::Rejected);
}

// The m_loaded guard lets done and closeEvent both call this, with the second call doing nothing.
// Form_Load sets m_loaded again on the next ShowWithCall.
void frmCallDetails::Unload()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    tmrOpenCaller->stop();
    tmrOpenCalled->stop();
    basFuncs::SaveWindowPos(this, kSection);
    const auto conn = m_host->contactConnection();
    if (conn && conn->isOpen())
        conn->close();
    // Nothing of this call is pending any more; the next window starts unchanged, with empty pictures.
    m_bChanged = false;
    // Stopping the reads first lets their Dropped callbacks remove their own copies; the shown
    // temp files are removed below.
    clearPicture(imgCaller);
    clearPicture(imgCalledUser);
    for (QString* file : {&m_callerTemp, &m_calledTemp}) {
        if (!file->isEmpty())
            QFile::remove(*file);
        file->clear();
    }
}

// Unload runs before the base class hides the window, so its position is saved while it is still
// shown.
void frmCallDetails::done(int result)
{
    Unload();
    QDialog::done(result);
}

void frmCallDetails::closeEvent(QCloseEvent* event)
{
    Unload();
    QDialog::closeEvent(event);
}

// partyOf maps a watched picture or label to its side, or -1 for the dialog, the frames and
// anything else.
bool frmCallDetails::eventFilter(QObject* watched, QEvent* event)
{
    const auto partyOf = [this](QObject* o) -> int {
        for (int which : {0, 1}) {
            const Party p = party(which);
            if (o == p.picture || o == p.name || o == p.number || o == p.extra)
                return which;
        }
        return -1;
    };
    switch (event->type()) {
    case QEvent::KeyRelease:
        // F1 opens the call history help and the key is consumed.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            basCalindo::OpenHelp(QStringLiteral("callhistory"));
            return true;
        }
        break;
    // Moving over a side's widget highlights it; moving over the dialog or a frame clears the
    // highlight. Buttons are not watched, so they leave it as it is.
    case QEvent::MouseMove: {
        const int which = partyOf(watched);
        if (which >= 0)
            Highlight(which);
        else if (watched == this || watched == fraCaller || watched == fraCalled)
            RemoveHighlighting();
        break;
    }
    // Only a left-button release starts the open timer; the contact opens when it fires, unless a
    // double click stops it first.
    case QEvent::MouseButtonRelease: {
        const int which = partyOf(watched);
        if (which >= 0 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            party(which).openTimer->start();
        break;
    }
    case QEvent::MouseButtonDblClick: {
        const int which = partyOf(watched);
        // Only the number label takes a double click; on other side widgets it passes on to the
        // base class.
        if (which >= 0 && watched == party(which).number) {
            ChangeNumber(which);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
