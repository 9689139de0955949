// The ownership walk (persistence/OwnedParts.h) over graphs of test nodes, which own their
// controller and children: broken graphs are refused with the object and the rule named, and what
// a restore may legitimately leave (a null among the children, a child of any class) is not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestClasses.h"
#include "persistence/OwnedParts.h"

using namespace testclasses;

namespace {

std::string joined(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& f : faults) text += f + "\n";
    return text;
}

// top -> a -> b, top -> c; each case breaks the graph and says how to mend it again.
struct Graph {
    TestNode top{"top"};
    TestNode* a = top.add(new TestNode("a"));
    TestNode* b = a->add(new TestNode("b"));
    TestNode* c = top.add(new TestNode("c"));
};

TEST(OwnedParts, BrokenGraphsAreRefusedNamingObjectAndRule) {
    registerTestClasses();
    const struct {
        const char* what;
        std::function<std::function<void()>(Graph&)> breakIt;
        const char* expected;  // "" when the graph keeps every rule
    } cases[] = {
        {"null child",
         [](Graph& g) {
             g.a->children.append(nullptr);
             return [&g] { g.a->children.removeAt(g.a->children.entries() - 1); };
         },
         ""},
        {"child of two parents",
         [](Graph& g) {
             g.c->children.append(g.b);
             return [&g] { g.c->children.clear(); };
         },
         "TestNode 'b' is owned twice: as the children of TestNode 'a' and as the children of TestNode 'c'"},
        {"controller that owns its holder",
         [](Graph& g) {
             g.b->controller = g.a;
             return [&g] { g.b->controller = nullptr; };
         },
         "TestNode 'a' is owned twice"},
        {"top owned below itself",
         [](Graph& g) {
             g.b->children.append(&g.top);
             return [&g] { g.b->children.clear(); };
         },
         "TestNode 'top' is owned twice: as the top and as the children of TestNode 'b'"},
        {"child of any class",
         [](Graph& g) {
             g.c->children.append(new TestKey());
             return [&g] {
                 delete g.c->children.at(0);
                 g.c->children.clear();
             };
         },
         ""},
    };
    for (const auto& c : cases) {
        Graph g;
        const std::function<void()> mend = c.breakIt(g);
        const std::string faults = joined(checkOwnedGraph(g.top));
        if (*c.expected)
            EXPECT_NE(faults.find(c.expected), std::string::npos) << c.what << ":\n" << faults;
        else
            EXPECT_EQ(faults, "") << c.what;
        mend();
        EXPECT_EQ(joined(checkOwnedGraph(g.top)), "") << c.what;
    }
}

}  // namespace
