// The program's code in layers: no two rooms (a header with its source file) include each other,
// directly or around a longer loop, so each can be read, and changed, on top of those below it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Graph = std::map<std::string, std::set<std::string>>;

// The room that a line includes with quotes ("runtime/heap.h" gives runtime/heap), or "".
std::string included_room(std::string const& line)
{
    // Works on the text of one line, so preprocessor conditions are not evaluated and includes in
    // both branches of an #if count.
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return "";
    // Blanks may stand between the # and the word, as in "#  include".
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return "";
    std::size_t const open = line.find_first_not_of(" \t", at + 7);
    // An include in angle brackets stops here, so system and library headers never become rooms.
    if (open == std::string::npos || line[open] != '"')
        return "";
    std::size_t const close = line.find('"', open + 1);
    if (close == std::string::npos)
        return "";
    std::string const path = line.substr(open + 1, close - open - 1);
    // The size test is strict, so a path that is nothing but an extension gives no room.
    for (std::string const extension : { ".h", ".cpp" })
        if (path.size() > extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
            return path.substr(0, path.size() - extension.size());
    return "";
}

// Rooms of the given folders, by path without extension, each with the rooms it includes.
Graph room_graph(fs::path const& top, std::vector<std::string> const& folders)
{
    Graph graph;
    for (std::string const& folder : folders) {
        for (auto const& entry : fs::recursive_directory_iterator(top / folder)) {
            std::string const extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp")
                continue;
            // Relative to top, as the quoted paths are written, so that both spellings match:
            // runtime/heap.h and runtime/heap.cpp both become runtime/heap.
            std::string const room = fs::relative(entry.path(), top).replace_extension().string();
            // Creates the entry even for a room that includes nothing; without it the filter below
            // would drop that room from the others' sets.
            graph[room];
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                std::string const other = included_room(line);
                // A source file including its own header is not a loop.
                if (!other.empty() && other != room)
                    graph[room].insert(other);
            }
        }
    }
    // Drops includes of rooms outside the given folders. loops() looks up every included room with
    // at(), which throws for a name that is not a key.
    for (auto& [room, included] : graph)
        std::erase_if(included, [&](std::string const& other) { return !graph.contains(other); });
    return graph;
}

// The strongly connected parts of more than one room: each is a loop of includes.
std::vector<std::vector<std::string>> loops(Graph const& graph)
{
    // Tarjan's algorithm: index is the order of first visit, and low is the smallest index known
    // to be reachable through rooms still on the stack.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<std::vector<std::string>> found;
    int next = 0;
    std::function<void(std::string const&)> visit = [&](std::string const& room) {
        index[room] = low[room] = next++;
        stack.push_back(room);
        on_stack.insert(room);
        for (std::string const& other : graph.at(room)) {
            if (!index.contains(other)) {
                visit(other);
                low[room] = std::min(low[room], low[other]);
            } else if (on_stack.contains(other)) {
                low[room] = std::min(low[room], index[other]);
            }
        }
        // A smaller low means that the part began at an earlier room, which will pop this one
        // along with its own.
        if (low[room] != index[room])
            return;
        std::vector<std::string> part;
        std::string member;
        // Everything above room on the stack is in its part. The reference stays valid while
        // popping because it names a string in the graph, not one on the stack.
        do {
            member = stack.back();
            stack.pop_back();
            on_stack.erase(member);
            part.push_back(member);
        } while (member != room);
        // A part of one room is no loop.
        if (part.size() > 1)
            found.push_back(part);
    };
    // One start may not reach every room, so each one still unvisited begins a new walk.
    for (auto const& [room, included] : graph)
        if (!index.contains(room))
            visit(room);
    return found;
}

TEST(IncludeGraph, FindsALoopWhereThereIsOne)
{
    // From a, the walk numbers a, b, c as 0, 1, 2; c's include of a brings low down to 0 for all
    // three, so they leave together. Then d finds a finished and stays alone.
    Graph const graph { { "a", { "b" } }, { "b", { "c" } }, { "c", { "a" } }, { "d", { "a" } } };
    auto const found = loops(graph);
    ASSERT_EQ(found.size(), 1u);
    // Compared as a set, since the rooms are popped in reverse order of visiting.
    EXPECT_EQ(std::set<std::string>(found[0].begin(), found[0].end()), (std::set<std::string> { "a", "b", "c" }));
    EXPECT_TRUE(loops({ { "a", { "b" } }, { "b", {} } }).empty());
}

TEST(IncludeGraph, NoTwoRoomsOfTheProgramIncludeEachOther)
{
    Graph const graph = room_graph(MERIDOR_SOURCE_DIR, { "runtime", "clock", "app" });
    // An empty graph has no loops, so without this check the test would pass having read nothing.
    ASSERT_TRUE(graph.contains("runtime/record_stack")) << "the sources were not found";
    for (auto const& loop : loops(graph)) {
        std::string text;
        for (std::string const& room : loop)
            text += " " + room;
        ADD_FAILURE() << "these rooms include each other around a loop:" << text;
    }
}

} // namespace
