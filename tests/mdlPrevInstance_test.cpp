/*
 * Starts copies of a probe program as child processes and judges them by the lines they print and
 * their exit codes: a second start in the same folder must end and bring the first to the front.
 * The temporary folder is what ties probes together, so each test makes its own. Where probes run
 * in turn, the earlier one must have printed "first" and "ready" before the next is started, so
 * the result does not hang on timing. The last test needs no probe and works on windows inside the
 * test process.
 */
#include "common/mdlApp.h"
#include "common/mdlPrevInstance.h"
#include "controls/mdlPrevInstanceWindow.h"
#include "controls/mdlWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One started copy of tests/programs/prev_instance_probe and the lines it printed.
class Probe {
public:
    explicit Probe(const QString& folder, const QStringList& flags = {})
    {
        process_.setProgram(QStringLiteral(QUILLET_TEST_PROGRAM_DIR "/prev_instance_probe"));
        process_.setArguments(QStringList{folder} + flags);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // Keeps what the probe writes to its error channel, for errorOutput().
    void captureErrors() { process_.setProcessChannelMode(QProcess::SeparateChannels); }
    // The channel mode takes effect at the next start, so captureErrors() has to be called before
    // start(); otherwise the text is forwarded and nothing is left to read here.
    QString errorOutput() { return QString::fromLocal8Bit(process_.readAllStandardError()); }
    ~Probe()
    {
        if (process_.state() != QProcess::NotRunning) {
            // End of input lets the probe leave by itself and clean up. It is killed only if that
            // takes over 3 seconds, and the last wait collects it so that QProcess is not
            // destroyed while its child runs.
            process_.closeWriteChannel();
            if (!process_.waitForFinished(3000))
                process_.kill();
            process_.waitForFinished(1000);
        }
    }
    void start() { process_.start(); }
    bool waitStarted() { return process_.waitForStarted(5000); }

    // Waits until one of the lines was printed; returns it (empty on time-out or exit).
    QString waitFor(const QStringList& wanted, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            // Reading comes before the deadline test, so a line that has already arrived is still
            // found when the time is up.
            read();
            for (qsizetype i = seen_; i < lines_.size(); ++i)
                if (wanted.contains(lines_[i])) {
                    seen_ = i + 1;
                    return lines_[i];
                }
            if (deadline.hasExpired())
                return {};
            if (process_.state() == QProcess::NotRunning) {
                // The last lines can arrive together with the exit, so the output is read once
                // more before giving up.
                read();
                if (!lines_.mid(seen_).isEmpty())
                    continue;
                return {};
            }
            // The time may run out after the test above; at least 1 ms is then waited and the next
            // pass ends the loop.
            process_.waitForReadyRead(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)));
        }
    }
    // Together with linesFrom() this looks at lines without moving seen_, so lines that waitFor()
    // has already passed can be examined again.
    qsizetype lineCount()
    {
        read();
        return lines_.size();
    }
    QStringList linesFrom(qsizetype index)
    {
        read();
        return lines_.mid(index);
    }
    // The failure values differ from the expected codes 0 and 10: -1 when the wait for the end
    // fails, -2 when the probe crashed.
    int exitCode(int ms = 10000)
    {
        if (!process_.waitForFinished(ms))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }
    void quit() { process_.closeWriteChannel(); }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }

private:
    void read()
    {
        // Output arrives in arbitrary pieces, so an unfinished line stays in the buffer.
        // "first\nrea" adds "first" and keeps "rea"; once "dy\n" comes, "ready" is added. Decoding
        // whole lines also keeps a UTF-8 character from being cut in two.
        buffer_ += process_.readAllStandardOutput();
        qsizetype nl;
        while ((nl = buffer_.indexOf('\n')) >= 0) {
            lines_.append(QString::fromUtf8(buffer_.left(nl)));
            buffer_.remove(0, nl + 1);
        }
    }
    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
    // Index of the first line waitFor() has not passed. A match also passes the lines before it:
    // finding "activated" at index 2 sets this to 3, and an earlier "ready" can no longer be
    // found.
    qsizetype seen_ = 0;
};

// Waiting for all three outcomes makes a wrong one show up at once by name, not as a time-out.
const QStringList kStart = {"first", "started", "ended"};

} // namespace

TEST(mdlPrevInstance, SecondStartEndsAndRaisesTheFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Both rounds use one folder, so the second round also proves that a first which ended
    // normally leaves the folder free.
    for (bool minimized : {true, false}) {
        SCOPED_TRACE(minimized ? "minimised" : "behind another window");
        Probe first(folder.path(), minimized ? QStringList{"--minimized"} : QStringList{});
        first.start();
        ASSERT_EQ(first.waitFor(kStart), "first");
        ASSERT_EQ(first.waitFor({"ready"}), "ready");

        Probe second(folder.path());
        second.start();
        EXPECT_EQ(second.waitFor(kStart), "ended");
        EXPECT_EQ(second.exitCode(), 10);

        const qsizetype mark = first.lineCount();
        EXPECT_EQ(first.waitFor({"activated"}), "activated");
        if (minimized) {
            // "restored" may be printed before or after "activated". If it came before, waitFor()
            // has passed it, so the lines since the mark are searched first and the extra wait
            // only gathers later ones.
            if (!first.linesFrom(mark).contains("restored"))
                first.waitFor({"restored"}, 2000);
            EXPECT_TRUE(first.linesFrom(mark).contains("restored")) << first.linesFrom(mark).join(' ').toStdString();
        }
        first.quit();
        EXPECT_EQ(first.exitCode(), 0);
    }
}

TEST(mdlPrevInstance, SecondStartEndsEvenWhileTheFirstHasNoWindow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* flag : {"--no-window", "--unshown-form"}) {
        SCOPED_TRACE(flag);
        Probe first(folder.path(), {flag});
        first.start();
        ASSERT_EQ(first.waitFor(kStart), "first");
        ASSERT_EQ(first.waitFor({"ready"}), "ready");
        // The first is "ready" by now, so having no visible window does not let a second one run
        // beside it.
        Probe second(folder.path(), {"--no-window"});
        second.start();
        EXPECT_EQ(second.waitFor(kStart), "ended");
        EXPECT_EQ(second.exitCode(), 10);
        first.quit();
        EXPECT_EQ(first.exitCode(), 0);
    }
}

TEST(mdlPrevInstance, FoldersAreSeparateAndADeadFirstIsReplaced)
{
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    Probe first(a.path());
    first.start();
    ASSERT_EQ(first.waitFor(kStart), "first");
    ASSERT_EQ(first.waitFor({"ready"}), "ready");
    {
        // This probe ends with the block, while the first one is still running in its own folder.
        Probe other(b.path());
        other.start();
        EXPECT_EQ(other.waitFor(kStart), "first");
    }
    // Killed: its lock and socket stay behind, and the next start takes over.
    first.kill();
    Probe next(a.path());
    next.start();
    EXPECT_EQ(next.waitFor(kStart), "first");
    ASSERT_EQ(next.waitFor({"ready"}), "ready");
    // The replacement must hold the folder as firmly as the one it replaced, so it has to turn
    // away a further start.
    Probe after(a.path());
    after.start();
    EXPECT_EQ(after.waitFor(kStart), "ended");
}

// Two starts at the same moment: exactly one is first; the other ends (the first already
// showed its window) or starts normally (it had none yet), never both end.
TEST(mdlPrevInstance, SimultaneousStarts)
{
    // How far the two starts overlap varies, hence several rounds, each in a new folder so that
    // nothing is left from the round before.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        Probe one(folder.path()), two(folder.path());
        one.start();
        two.start();
        ASSERT_TRUE(one.waitStarted() && two.waitStarted());
        const QString a = one.waitFor(kStart);
        const QString b = two.waitFor(kStart);
        ASSERT_FALSE(a.isEmpty());
        ASSERT_FALSE(b.isEmpty());
        // The comparisons add up as 0 or 1: "first" with "started" gives 1, two "first" give 2,
        // and no "first" gives 0.
        EXPECT_EQ((a == "first") + (b == "first"), 1) << a.toStdString() << " " << b.toStdString();
        EXPECT_FALSE(a == "ended" && b == "ended");
    }
}

// The lock goes with the application object, before the runtime folder that holds it.
TEST(mdlPrevInstance, LockIsReleasedWithTheApplication)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Probe probe(folder.path(), {"--no-window", "--own-runtime-folder"});
    probe.captureErrors();
    probe.start();
    ASSERT_EQ(probe.waitFor(kStart), "first");
    probe.quit();
    EXPECT_EQ(probe.exitCode(), 0);
    // Exit code 0 does not show when the lock was released, so the error output is searched for a
    // complaint about it. The probe has ended by now, so the text is complete.
    EXPECT_FALSE(probe.errorOutput().contains("lock file")) << probe.errorOutput().toStdString();
}

namespace {

// Q_OBJECT gives the class its own name in Qt's meta-object; without it the name would be
// QMainWindow and the form would not be recognised by its prefix.
class frmTestForm : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;
};

} // namespace

// The target is the first window that is a form (class frm...) with the product name in its
// caption; other windows and forms not yet shown are passed over.
TEST(mdlPrevInstance, ActivatesTheFirstFormWithTheTitle)
{
    // Each of these four windows misses one condition: no form, another caption, not shown, and
    // the product name in different letter case.
    QWidget notAForm;
    notAForm.setWindowTitle(mdlApp::GetAppTitle());
    notAForm.show();
    frmTestForm otherCaption;
    otherCaption.setWindowTitle("検索");
    otherCaption.show();
    frmTestForm unshown;
    unshown.setWindowTitle(mdlApp::GetAppTitle());
    frmTestForm lowerCase;
    lowerCase.setWindowTitle("quillet");
    lowerCase.show();
    EXPECT_FALSE(mdlPrevInstanceWindow::ActivateOwnWindow());
    EXPECT_FALSE(unshown.isVisible());

    frmTestForm target;
    target.setWindowTitle("受信中 - " + mdlApp::GetAppTitle());
    target.showMinimized();
    // Moves the activation elsewhere first, so that the target being active later is the work of
    // the call under test.
    notAForm.activateWindow();
    QTest::qWait(20);
    EXPECT_TRUE(mdlPrevInstanceWindow::ActivateOwnWindow());
    EXPECT_FALSE(target.isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&target, 2000));
    EXPECT_FALSE(unshown.isVisible());
}

#include "mdlPrevInstance_test.moc"
