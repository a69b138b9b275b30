/*
 * Keeps players, runs, leaderboards and rate counters in an SQL database through SOCI. Every
 * method borrows a session from a pool for its own duration, so what callers share lives in the
 * database, apart from the token key read at construction. A run is stored as queued or rejected;
 * a worker claims a queued one under a lease, renews the lease while it replays, and then finishes
 * or releases it. Finishing an accepted run also updates the table of bests, from which boards and
 * player pages are read, on a replica if one was given.
 */
#include "board/store.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/core.h>
#include <sodium.h>

#include "board/token.h"
#include "common/result.h"

namespace board {

namespace {

std::string to_base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The length from libsodium includes a terminating zero: 4 bytes need 8 characters, so the
    // buffer was 9 long.
    out.pop_back();  // the terminating zero
    return out;
}

std::string from_base64(const std::string& text) {
    // Room for three bytes per group of four characters, plus three for a remainder: 8 characters
    // reserve 9 bytes, and resize then cuts to what was decoded. Text that does not decode as a
    // whole gives an empty string, not an error.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return {};
    }
    out.resize(size);
    return out;
}

// "Abc" and "aBC" both become "ABC", the form kept in name_key. Registration and lookup must fold
// alike, or stored players would no longer be found. The cast matters because toupper is undefined
// for negative char values.
std::string fold_case(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// "Ranked ahead of a best with these values" on the bests table, in board
// order: the clock, then the higher score, then the earlier acceptance.
constexpr const char* AHEAD =
    "(clock < :c1 OR (clock = :c2 AND score > :s1) OR (clock = :c3 AND score = :s2 AND"
    " (accepted_at < :a1 OR (accepted_at = :a2 AND run_id < :r))))";

// Counts the other players' bests that are strictly ahead and adds one, so two ahead gives rank 3.
// The player's own row is left out, so a run can be ranked whether or not it became their best.
// Values are bound by position, which is why clock, score and accepted_at are passed again for
// each placeholder. The comparison must agree with the ORDER BY in board, or the two would show
// different ranks.
long long rank_of(soci::session& sql, long long level, long long rules, long long player_id, double clock,
                  long long score, long long accepted_at, long long run_id) {
    long long ahead = 0;
    sql << fmt::format("SELECT COUNT(*) FROM bests WHERE level = :l AND rules = :u AND player_id <> :p AND {}", AHEAD),
        soci::use(level), soci::use(rules), soci::use(player_id), soci::use(clock), soci::use(clock), soci::use(score),
        soci::use(clock), soci::use(score), soci::use(accepted_at), soci::use(accepted_at), soci::use(run_id),
        soci::into(ahead);
    return ahead + 1;
}

}  // namespace

bool valid_name(std::string_view name) {
    // Lengths are in bytes, which equal characters here because only ASCII passes the loop. The
    // ranges are spelled out so that the locale has no say.
    if (name.size() < 3 || name.size() > 16) return false;
    for (char c : name) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Store::Store(Database& db, Database* reads) : db_(db), reads_(reads ? *reads : db) {
    soci::session sql(db_.pool());
    // Read once from the main database, so the schema must be in place before a Store is made, and
    // a key changed later is not noticed by a running process.
    sql << "SELECT value FROM board_settings WHERE name = 'token_key'", soci::into(token_key_);
}

std::optional<long long> Store::add_player(const std::string& name, const std::string& token) {
    soci::session sql(db_.pool());
    const std::string key = fold_case(name);
    const std::string hash = token_hash(token, token_key_);
    long long id = 0;
    // The unique name key settles a race between two registrations.
    soci::statement st = (sql.prepare << fmt::format("INSERT INTO players (name, name_key, token_hash, created_at)"
                                                     " VALUES (:n, :k, :h, {}) ON CONFLICT (name_key) DO NOTHING"
                                                     " RETURNING id",
                                                     db_.sql().now_ms),
                          soci::use(name), soci::use(key), soci::use(hash), soci::into(id));
    st.execute(true);
    // On a conflict the insert does nothing and RETURNING yields no row, so no data means the name
    // is taken, in whatever case it was written.
    if (!st.got_data()) return std::nullopt;
    return id;
}

std::optional<long long> Store::authenticate(const std::string& name, const std::string& token) {
    soci::session sql(db_.pool());
    const std::string key = fold_case(name);
    long long id = 0;
    std::string hash;
    sql << "SELECT id, token_hash FROM players WHERE name_key = :k", soci::use(key), soci::into(id), soci::into(hash);
    std::optional<std::string> stored;
    // An unknown name leaves stored empty and still goes through token_matches, so both cases are
    // decided in one place.
    if (sql.got_data()) stored = hash;
    if (!token_matches(token, stored, token_key_)) return std::nullopt;
    return id;
}

long long Store::add_run(long long player_id, std::string_view journal, long long rules,
                         const std::optional<std::string>& refusal) {
    soci::session sql(db_.pool());
    const std::string stored = to_base64(journal);
    // A refused run is kept too, with its reason, but claim looks only for queued and verifying
    // runs and so passes it by.
    const std::string state = refusal ? "rejected" : "queued";
    const std::string reason = refusal ? *refusal : std::string();
    long long id = 0;
    sql << fmt::format(
        "INSERT INTO runs (player_id, rules, journal, state, reason, submitted_at)"
        " VALUES (:p, :u, :j, :s, :r, {}) RETURNING id",
        db_.sql().now_ms),
        soci::use(player_id), soci::use(rules), soci::use(stored), soci::use(state), soci::use(reason), soci::into(id);
    return id;
}

std::optional<RunStatus> Store::run(long long id) {
    // Uses the main database, not the replica, so a run can be looked up right after add_run even
    // if the replica lags.
    soci::session sql(db_.pool());
    RunStatus r;
    sql << "SELECT r.id, p.name, r.rules, r.state, r.reason, r.level, r.clock, r.score, r.frames,"
           " r.rank_at_acceptance, r.submitted_at, r.accepted_at FROM runs r JOIN players p ON p.id = r.player_id"
           " WHERE r.id = :id",
        soci::use(id), soci::into(r.id), soci::into(r.player), soci::into(r.rules), soci::into(r.state),
        soci::into(r.reason), soci::into(r.level), soci::into(r.clock), soci::into(r.score), soci::into(r.frames),
        soci::into(r.rank), soci::into(r.submitted_at), soci::into(r.accepted_at);
    if (!sql.got_data()) return std::nullopt;
    return r;
}

std::optional<std::string> Store::journal(long long id) {
    soci::session sql(db_.pool());
    std::string text;
    // A run that is queued, being verified or rejected looks to the caller just like one that does
    // not exist.
    sql << "SELECT journal FROM runs WHERE id = :id AND state = 'accepted'", soci::use(id), soci::into(text);
    if (!sql.got_data()) return std::nullopt;
    return from_base64(text);
}

long long Store::board_size(long long level, long long rules) {
    soci::session sql(reads_.pool());
    long long size = 0;
    sql << "SELECT COUNT(*) FROM bests WHERE level = :l AND rules = :u", soci::use(level), soci::use(rules),
        soci::into(size);
    return size;
}

std::vector<Ranked> Store::board(long long level, long long rules, long long from, long long count) {
    soci::session sql(reads_.pool());
    std::vector<Ranked> out;
    if (count <= 0) return out;
    // SOCI's SQLite back end fetches nothing into vectors of one element:
    // they start at two at least, and the query's limit says how many rows.
    const auto rows = static_cast<std::size_t>(std::max(count, 2LL));
    std::vector<long long> run_ids(rows);
    std::vector<std::string> names(rows);
    std::vector<double> clocks(rows);
    std::vector<long long> scores(rows);
    std::vector<long long> accepted(rows);
    // Ranks start at 1 and SQL offsets at 0, so a page from rank 11 skips 10 rows.
    const long long offset = from - 1;
    sql << "SELECT run_id, name, clock, score, accepted_at FROM bests WHERE level = :l AND rules = :u"
           " ORDER BY clock, score DESC, accepted_at, run_id LIMIT :c OFFSET :o",
        soci::use(level), soci::use(rules), soci::use(count), soci::use(offset), soci::into(run_ids), soci::into(names),
        soci::into(clocks), soci::into(scores), soci::into(accepted);
    // SOCI shrinks the vectors to the rows it fetched, so asking for 10 on a board of 3 loops
    // three times. The rank follows from the position: from 11, the third row is 13.
    for (std::size_t i = 0; i < run_ids.size(); ++i) {
        out.push_back(
            {from + static_cast<long long>(i), names[i], level, rules, clocks[i], scores[i], run_ids[i], accepted[i]});
    }
    return out;
}

std::optional<std::pair<std::string, std::vector<Ranked>>> Store::player(const std::string& name) {
    soci::session sql(reads_.pool());
    const std::string key = fold_case(name);
    long long id = 0;
    std::string shown;
    sql << "SELECT id, name FROM players WHERE name_key = :k", soci::use(key), soci::into(id), soci::into(shown);
    if (!sql.got_data()) return std::nullopt;
    std::vector<Ranked> bests;
    Ranked b;
    b.name = shown;
    soci::statement st = (sql.prepare << "SELECT level, rules, run_id, clock, score, accepted_at FROM bests"
                                         " WHERE player_id = :p ORDER BY rules DESC, level",
                          soci::use(id), soci::into(b.level), soci::into(b.rules), soci::into(b.run_id),
                          soci::into(b.clock), soci::into(b.score), soci::into(b.accepted_at));
    // Executes without fetching, so the loop below gets the first row too. Each fetch overwrites
    // the fields of b, and push_back keeps a copy; the name, set once, is carried into each copy.
    st.execute();
    while (st.fetch()) bests.push_back(b);
    // Ranks are worked out after the fetch loop, because rank_of runs its own query on the same
    // session. A player without bests gives an empty list, while an unknown name gives nothing at
    // all.
    for (Ranked& best : bests) {
        best.rank = rank_of(sql, best.level, best.rules, id, best.clock, best.score, best.accepted_at, best.run_id);
    }
    return std::make_pair(shown, bests);
}

// Counts the call and tests it in one statement, so parallel requests each get their own number.
// With a limit of 30, the 30th call in a minute returns true and the 31st false. Refused calls are
// counted as well, and the next minute starts a new row at 1.
bool Store::allow(const std::string& key, long long limit) {
    soci::session sql(db_.pool());
    long long hits = 0;
    sql << fmt::format(
        "INSERT INTO rate_limits (key, minute, hits) VALUES (:k, {} / 60000, 1)"
        " ON CONFLICT (key, minute) DO UPDATE SET hits = rate_limits.hits + 1 RETURNING hits",
        db_.sql().now_ms),
        soci::use(key), soci::into(hits);
    return hits <= limit;
}

void Store::forget_old_counters() {
    soci::session sql(db_.pool());
    // The current minute and the one before it are kept: in minute 100, rows up to 98 go.
    sql << fmt::format("DELETE FROM rate_limits WHERE minute < {} / 60000 - 1", db_.sql().now_ms);
}

// Takes the oldest run for these rules that is queued, or whose verifier let its lease lapse, so a
// crashed worker's run is picked up again. Choosing and marking are one statement. Claimed at 1000
// with a lease of 30000, a run is held until 31000 and can be claimed by another after that.
std::optional<Job> Store::claim(const std::string& owner, long long rules, long long lease_ms) {
    soci::session sql(db_.pool());
    const char* now = db_.sql().now_ms;
    Job job;
    std::string text;
    soci::statement st =
        (sql.prepare << fmt::format("UPDATE runs SET state = 'verifying', lease_owner = :o, lease_until = {0} + :l"
                                    " WHERE id = (SELECT id FROM runs WHERE rules = :u AND (state = 'queued' OR"
                                    " (state = 'verifying' AND lease_until < {0})) ORDER BY id LIMIT 1{1})"
                                    " RETURNING id, player_id, journal",
                                    now, db_.sql().skip_locked),
         soci::use(owner), soci::use(lease_ms), soci::use(rules), soci::into(job.id), soci::into(job.player_id),
         soci::into(text));
    st.execute(true);
    if (!st.got_data()) return std::nullopt;
    job.journal = from_base64(text);
    return job;
}

// False means the lease has run out or belongs to another owner, and the caller no longer holds
// the run. A lapsed lease is not revived, even if nobody has taken the run yet.
bool Store::renew(long long id, const std::string& owner, long long lease_ms) {
    soci::session sql(db_.pool());
    const char* now = db_.sql().now_ms;
    soci::statement st = (sql.prepare << fmt::format("UPDATE runs SET lease_until = {0} + :l WHERE id = :id AND"
                                                     " lease_owner = :o AND lease_until > {0}",
                                                     now),
                          soci::use(lease_ms), soci::use(id), soci::use(owner));
    st.execute(true);
    return st.get_affected_rows() == 1;
}

bool Store::finish(const Job& job, const std::string& owner, long long rules, const Verdict& verdict) {
    soci::session sql(db_.pool());
    const Dialect& d = db_.sql();
    // Both outcomes below update the run only under this condition, so a worker whose lease lapsed
    // during a long replay cannot overwrite the result of the one that took over.
    const std::string held = fmt::format("id = :id AND lease_owner = :o AND lease_until > {}", d.now_ms);
    Transaction t(sql, d);
    // One finish at a time per player, so their best is read and written whole.
    std::string name;
    sql << fmt::format("SELECT name FROM players WHERE id = :p{}", d.lock_row), soci::use(job.player_id),
        soci::into(name);

    std::string reason;
    const Accepted* accepted = std::get_if<Accepted>(&verdict);
    if (!accepted) reason = std::get<std::string>(verdict);
    if (accepted) {
        long long copy = 0;
        sql << "SELECT id FROM runs WHERE fingerprint = :f AND state = 'accepted'", soci::use(accepted->fingerprint),
            soci::into(copy);
        if (sql.got_data()) {
            reason = fmt::format("copy of run {}", copy);
            // From here on a null pointer means rejection, so a copy of an accepted run takes the
            // same path as a run that failed its replay.
            accepted = nullptr;
        }
    }
    if (!accepted) {
        soci::statement st = (sql.prepare << fmt::format("UPDATE runs SET state = 'rejected', reason = :r,"
                                                         " lease_owner = NULL WHERE {}",
                                                         held),
                              soci::use(reason), soci::use(job.id), soci::use(owner));
        st.execute(true);
        // No row changed means the lease was lost, and the verdict is dropped without a commit.
        if (st.get_affected_rows() != 1) return false;
        t.commit();
        return true;
    }

    const long long level = accepted->level;
    const double clock = static_cast<double>(accepted->clock);
    const long long score = accepted->score;
    const long long frames = static_cast<long long>(accepted->frames);
    soci::statement st = (sql.prepare << fmt::format("UPDATE runs SET state = 'accepted', level = :v, clock = :c,"
                                                     " score = :s, frames = :f, fingerprint = :g, accepted_at = {},"
                                                     " lease_owner = NULL WHERE {}",
                                                     d.now_ms, held),
                          soci::use(level), soci::use(clock), soci::use(score), soci::use(frames),
                          soci::use(accepted->fingerprint), soci::use(job.id), soci::use(owner));
    st.execute(true);
    if (st.get_affected_rows() != 1) return false;
    long long accepted_at = 0;
    // The database's clock set this time inside the update, so it is read back. The bests row must
    // carry the same value, since it breaks ties.
    sql << "SELECT accepted_at FROM runs WHERE id = :id", soci::use(job.id), soci::into(accepted_at);

    // The player's best on this board, if this run is better than it.
    double best_clock = 0.0;
    long long best_score = 0;
    sql << "SELECT clock, score FROM bests WHERE level = :l AND rules = :u AND player_id = :p", soci::use(level),
        soci::use(rules), soci::use(job.player_id), soci::into(best_clock), soci::into(best_score);
    if (!sql.got_data()) {
        sql << "INSERT INTO bests (level, rules, player_id, run_id, clock, score, accepted_at, name)"
               " VALUES (:l, :u, :p, :r, :c, :s, :a, :n)",
            soci::use(level), soci::use(rules), soci::use(job.player_id), soci::use(job.id), soci::use(clock),
            soci::use(score), soci::use(accepted_at), soci::use(name);
    } else if (clock < best_clock || (clock == best_clock && score > best_score)) {
        // A run equal in clock and score does not replace the old best, which was accepted earlier
        // and so ranks ahead. At equal clocks, a score of 510 replaces 500, but another 500 does
        // not.
        sql << "UPDATE bests SET run_id = :r, clock = :c, score = :s, accepted_at = :a"
               " WHERE level = :l AND rules = :u AND player_id = :p",
            soci::use(job.id), soci::use(clock), soci::use(score), soci::use(accepted_at), soci::use(level),
            soci::use(rules), soci::use(job.player_id);
    }
    // The rank is fixed at this moment and stored with the run, even when the player's best stays
    // as it was; player works out current ranks anew.
    long long rank = rank_of(sql, level, rules, job.player_id, clock, score, accepted_at, job.id);
    sql << "UPDATE runs SET rank_at_acceptance = :k WHERE id = :id", soci::use(rank), soci::use(job.id);
    t.commit();
    return true;
}

void Store::release(const std::string& owner, std::optional<long long> id) {
    soci::session sql(db_.pool());
    const long long only = id.value_or(0);
    // Without an id the flag is 1 and the owner's runs under verification all go back to the
    // queue; with one, only that run does. The test on state leaves finished runs alone.
    const int all = id ? 0 : 1;
    sql << "UPDATE runs SET state = 'queued', lease_owner = NULL, lease_until = 0"
           " WHERE lease_owner = :o AND state = 'verifying' AND (id = :id OR :all = 1)",
        soci::use(owner), soci::use(only), soci::use(all);
}

}  // namespace board
