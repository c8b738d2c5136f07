/*
 * Registers fake clients on real widgets and sends them messages to check who is asked, in which
 * order, and whether the window still gets the message. Clients on one window share a single hook,
 * and one of them holds the saved procedure until its removal passes it on. Messages are sent
 * synchronously, so what clients and windows recorded can be compared right after each send. The
 * client count is shared by the whole process, so tests compare it with its value at their start.
 */
#include "controls/mdlSubClass.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace mdlSubClass;

namespace {

// A client that records the messages it sees and answers with `answer`.
struct FakeClient : Client {
    QObject* window = nullptr;
    // Holds the window's saved procedure in the client that caused the hook; it stays 0 in a
    // client added to a window already hooked.
    WndProc pre = 0;
    // -1 means not handled, 0 ends the search, and other values are results.
    int32_t answer = -1;
    QList<int32_t> seen;
    std::function<void()> onMessage;

    explicit FakeClient(QObject* w, int32_t a = -1) : window(w), answer(a) {}
    // Unregisters before the memory goes, so no later message reaches a dead client. It also runs
    // for clients never registered or already removed, which must do no harm.
    ~FakeClient() override { UnSubClass(this); }
    QObject* hWnd() const override { return window; }
    WndProc PreWndProcAddress() const override { return pre; }
    void setPreWndProcAddress(WndProc v) override { pre = v; }
    int32_t WindowProc(QObject*, QEvent* e) override
    {
        // Ordinary Qt events such as show or paint come through here too; they are left alone and
        // kept out of the record.
        if (e->type() != Message::EventType())
            return -1;
        // Recorded before the callback runs, so a message sent from inside it is listed after the
        // one that caused it.
        seen << static_cast<Message*>(e)->iMsg;
        if (onMessage)
            onMessage();
        return answer;
    }
};

// A window that counts the messages that reach it.
struct Window : QWidget {
    QList<int32_t> got;
    bool event(QEvent* e) override
    {
        if (e->type() == Message::EventType())
            got << static_cast<Message*>(e)->iMsg;
        return QWidget::event(e);
    }
};

void send(QObject* w, int32_t msg)
{
    Message m(msg, 0, 0);
    QCoreApplication::sendEvent(w, &m);
}

} // namespace

TEST(mdlSubClass, TwoClientsOnOneWindowShareOneHookAndHandOver)
{
    Window w;
    FakeClient a(&w), b(&w);
    const int before = ClientCount();
    SubClass(&a);
    ASSERT_TRUE(IsHooked(&w));
    // Kept in a variable so that the value can be compared after a has been removed.
    const WndProc saved = a.pre;
    EXPECT_NE(saved, 0);
    SubClass(&b);
    EXPECT_EQ(b.pre, 0) << "the window was hooked already";
    EXPECT_EQ(ClientCount(), before + 2);

    send(&w, 1);
    EXPECT_EQ(a.seen, QList<int32_t>{1});
    EXPECT_EQ(b.seen, QList<int32_t>{1});
    EXPECT_EQ(w.got, QList<int32_t>{1}) << "nobody answered: the window gets it";

    // Removing the first hands the saved procedure to the second; the window stays hooked.
    UnSubClass(&a);
    EXPECT_TRUE(IsHooked(&w));
    EXPECT_EQ(b.pre, saved);
    send(&w, 2);
    EXPECT_EQ(a.seen, QList<int32_t>{1});
    EXPECT_EQ(b.seen, (QList<int32_t>{1, 2}));

    // Removing the last restores the window's own handling.
    UnSubClass(&b);
    EXPECT_FALSE(IsHooked(&w));
    send(&w, 3);
    EXPECT_EQ(b.seen, (QList<int32_t>{1, 2}));
    EXPECT_EQ(w.got, (QList<int32_t>{1, 2, 3}));
    EXPECT_EQ(ClientCount(), before);
}

TEST(mdlSubClass, RemovingTheSecondClientFirstKeepsTheHook)
{
    Window w;
    FakeClient a(&w), b(&w);
    SubClass(&a);
    SubClass(&b);
    const WndProc saved = a.pre;
    UnSubClass(&b);
    EXPECT_TRUE(IsHooked(&w));
    // Only the holder's removal moves the procedure; when the other client leaves, it stays where
    // it is.
    EXPECT_EQ(a.pre, saved);
    UnSubClass(&a);
    EXPECT_FALSE(IsHooked(&w));
}

TEST(mdlSubClass, DoubleOrMissingRegistrationChangesNothing)
{
    Window w;
    FakeClient a(&w), never(&w);
    const int before = ClientCount();
    SubClass(&a);
    SubClass(&a);
    EXPECT_EQ(ClientCount(), before + 1);
    send(&w, 7);
    EXPECT_EQ(a.seen.size(), 1) << "one registration, one call";
    UnSubClass(&never);
    EXPECT_EQ(ClientCount(), before + 1);
    EXPECT_TRUE(IsHooked(&w));
    UnSubClass(&a);
    // The destructor then removes it a third time; the repeated calls must not lower the count
    // below its start.
    UnSubClass(&a);
    EXPECT_EQ(ClientCount(), before);
}

TEST(mdlSubClass, AnswersDecideWhoElseSeesTheMessage)
{
    struct Case {
        int32_t first, second;
        bool secondAsked, windowGets;
    } cases[] = {
        {0, -1, false, false},  // handled: stop
        {-1, -1, true, true},   // nobody handled it
        {5, 3, true, false},    // a result: later clients still asked, the window not
        {5, -1, true, true},    // the last answer counts
        {-1, 0, true, false},
    };
    // The clients are asked in order of registration until one answers 0, and the window gets the
    // message only if the last answer given was -1. With {5, -1} the second answer replaces the 5
    // and the window gets it; with {0, -1} the second client is never asked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Window w;
        FakeClient a(&w, c.first), b(&w, c.second);
        SubClass(&a);
        SubClass(&b);
        send(&w, 9);
        EXPECT_EQ(!b.seen.isEmpty(), c.secondAsked);
        EXPECT_EQ(!w.got.isEmpty(), c.windowGets);
    }
}

TEST(mdlSubClass, ClientsOfOtherWindowsAreNotAsked)
{
    Window w1, w2;
    FakeClient a(&w1), b(&w2);
    SubClass(&a);
    SubClass(&b);
    EXPECT_TRUE(IsHooked(&w1));
    EXPECT_TRUE(IsHooked(&w2));
    send(&w2, 4);
    EXPECT_TRUE(a.seen.isEmpty());
    EXPECT_EQ(b.seen, QList<int32_t>{4});
}

TEST(mdlSubClass, AHandlerThatSendsAgainIsServedToo)
{
    Window w;
    FakeClient a(&w);
    int depth = 0;
    a.onMessage = [&] {
        // Only the outermost call sends: message 1 finds depth 0 and sends 2, which finds depth 1
        // and stops. Without the counter this would recurse without end.
        if (depth++ == 0)
            send(&w, 2); // as a menu pumping messages would
    };
    SubClass(&a);
    send(&w, 1);
    EXPECT_EQ(a.seen, (QList<int32_t>{1, 2}));
}

TEST(mdlSubClass, AWindowThatGoesAwayTakesItsHook)
{
    // Created on the heap so that the window can be deleted while its client is still registered.
    auto* w = new Window;
    FakeClient a(w);
    SubClass(&a);
    ASSERT_TRUE(IsHooked(w));
    // Used as a bare address after the delete, so the lookup must not dereference it.
    const QObject* gone = w;
    delete w;
    EXPECT_FALSE(IsHooked(gone));
    // The client still returns the deleted window from hWnd(), so removal here and in the
    // destructor has to manage without touching that object.
    UnSubClass(&a); // no harm
}

TEST(mdlSubClass, RegisteredMessageNumbersStay)
{
    const int32_t n = RegisterWindowMessage("TaskbarCreated");
    // Windows hands out registered message numbers from 0xC000 upwards, apart from the fixed ones
    // below.
    EXPECT_GE(n, 0xC000);
    EXPECT_EQ(RegisterWindowMessage("TaskbarCreated"), n);
    EXPECT_NE(RegisterWindowMessage("SomethingElse"), n);
}
