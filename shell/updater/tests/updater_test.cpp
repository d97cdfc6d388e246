// The whole updater against a loopback HTTPS server with the test's own certificate authority,
// packages signed by Debian's minisign with keys made for this run, and a recording stand-in
// for starting the new version.
#include "updater/updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "trusted_comment/trusted_comment.h"
#include "updater/tests/testkit.h"

namespace zaqpop::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::Signing;

// Each test runs as a fresh install of version 0.3.2 in its own folder, while the server and its
// keys are shared by the whole suite. The request log is shared too, so tests note its length
// first and compare only what came after.
class LoopbackUpdate : public ::testing::Test {
 protected:
  // HttpsLimits inherits this hook and the one below, so its suite makes and deletes a service of
  // its own through the same pointer.
  static void SetUpTestSuite() { service_ = new testkit::UpdateService(); }
  static void TearDownTestSuite() { delete service_; }

  void SetUp() override {
    // The test's name goes into the install folder and the published paths, which keeps tests on
    // the shared server from serving or overwriting each other's files.
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    install_folder_ = service_->folder() / ("install-" + name_);
    fs::create_directories(install_folder_);
    executable_ = install_folder_ / "zaqpop";
    // The installed program is only a text file. Its exact content is what expect_untouched()
    // compares, so the two strings must change together.
    testkit::write_file(executable_, "version 0.3.2");
    starter_ = std::make_shared<testkit::RecordingStarter>();
  }

  // An updater whose compiled-in key is the test publisher's and whose endpoint is `endpoint`.
  Updater updater(const std::string& endpoint, bool trust_test_authority = true) {
    // The version here is the one a manifest has to exceed, and the platform string must match the
    // key release() writes under "platforms".
    UpdaterSettings settings{endpoint, service_->publisher_key().public_base64,
                             InstallMode::kPassive, "0.3.2", "linux-x86_64"};
    Updater::Edges edges;
    // Without this path the test authority stays unknown to the client, which is how a test gets
    // an untrusted server.
    if (trust_test_authority) edges.https.ca_bundle_path = service_->certificates().ca;
    // Local copies let the factory below capture values instead of the fixture, and the copied
    // shared_ptr keeps the recorder alive as long as the updater holds the factory.
    fs::path executable = executable_;
    std::shared_ptr<ProcessStarter> starter = starter_;
    // Files are replaced by the real LinuxInstallLayer on this test's own executable. Only the
    // start of the new version goes to the recorder.
    edges.install_layer = [executable, starter]() -> Result<std::unique_ptr<InstallLayer>> {
      return std::unique_ptr<InstallLayer>(
          std::make_unique<LinuxInstallLayer>(executable, starter));
    };
    return Updater(settings, std::move(edges));
  }

  // Publishes `manifest` for this test and answers its endpoint.
  std::string publish_manifest(const json& manifest) {
    // The path depends only on the test's name, so a test that loops publishes over its earlier
    // manifest and needs the newest one to be served.
    return service_->publish("/updates/" + name_ + "/windows.json", manifest.dump());
  }
  std::string publish_package(std::string_view bytes) {
    return service_->publish("/packages/" + name_ + "/zaqpop", bytes);
  }
  static json release(const std::string& url, const std::string& signature,
                      const std::string& version = "0.3.3") {
    // The JSON library turns a brace list of pairs that each begin with a string into an object,
    // so this nesting gives platforms, then linux-x86_64, then url and signature.
    return {{"version", version},
            {"notes", "Rounder bubbles"},
            {"pub_date", "2026-03-01T12:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
  }

  // Checks, expecting an update, and answers its handle.
  Handle found(Updater& u) {
    Result<std::optional<UpdateRecord>> record = u.check();
    // EXPECT is used because a fatal ASSERT returns no value and cannot compile in a function that
    // returns a Handle. A failed check is recorded and the caller goes on with handle 0.
    EXPECT_TRUE(record.ok()) << (record.ok() ? "" : record.error());
    EXPECT_TRUE(record.ok() && record.value());
    return record.ok() && record.value() ? record.value()->rid : 0;
  }

  // Nothing of the new version was written or started, and the program goes on.
  void expect_untouched(int exit_requests) {
    EXPECT_EQ(testkit::read_file(executable_), "version 0.3.2");
    // The program itself is the one entry allowed. A temporary or half-written file left beside it
    // would make the count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(install_folder_), fs::directory_iterator()), 1);
    EXPECT_TRUE(starter_->started.empty());
    EXPECT_EQ(exit_requests, 0);
  }

  static inline testkit::UpdateService* service_ = nullptr;
  std::string name_;
  fs::path install_folder_;
  fs::path executable_;
  // Shared with the install layer through the factory in updater(), so a test can read here which
  // command lines were started.
  std::shared_ptr<testkit::RecordingStarter> starter_;
};

TEST_F(LoopbackUpdate, NoUpdateForAnEqualOrLowerVersion) {
  // 0.2.10 has the larger last number (10 against 2) but the lower middle one (2 against 3), so it
  // must still count as older than 0.3.2.
  for (const char* version : {"0.3.2", "0.3.1", "0.2.10"}) {
    Updater u = updater(publish_manifest(release("https://127.0.0.1:1/p", "c2ln", version)));
    Result<std::optional<UpdateRecord>> record = u.check();
    ASSERT_TRUE(record.ok()) << record.error();
    // Having no update is a successful check with an empty value, not an error.
    EXPECT_FALSE(record.value()) << version;
  }
}

TEST_F(LoopbackUpdate, ANewerVersionAnswersTheUpdateRecord) {
  json manifest = release("https://127.0.0.1:1/p", "c2ln");
  Updater u = updater(publish_manifest(manifest));
  size_t requests_before = service_->server().requests().size();
  Result<std::optional<UpdateRecord>> record = u.check();
  ASSERT_TRUE(record.ok()) << record.error();
  ASSERT_TRUE(record.value());
  json answer = record.value()->to_json();
  EXPECT_EQ(answer["available"], true);
  EXPECT_EQ(answer["currentVersion"], "0.3.2");
  EXPECT_EQ(answer["version"], "0.3.3");
  EXPECT_EQ(answer["date"], "2026-03-01T12:00:00Z");
  EXPECT_EQ(answer["body"], "Rounder bubbles");
  // This compares parsed values, so the order of keys in the served text does not matter.
  EXPECT_EQ(answer["rawJson"], manifest);
  // The updater picks the handle's number, so only its type is checked.
  EXPECT_TRUE(answer["rid"].is_number_unsigned());
  std::vector<std::string> requests = service_->server().requests();
  // Exactly one new request is expected: the check reads the manifest and leaves the package
  // address alone.
  EXPECT_EQ(std::vector<std::string>(requests.begin() + requests_before, requests.end()),
            std::vector<std::string>{"https GET /updates/" + name_ + "/windows.json"});
}

TEST_F(LoopbackUpdate, ABadManifestFailsTheCheckNamingWhatIsWrong) {
  json no_platform = release("https://127.0.0.1:1/p", "c2ln");
  // The assignment replaces the whole "platforms" object, so the linux-x86_64 entry is gone and
  // only another platform remains.
  no_platform["platforms"] = {{"windows-x86_64", {{"url", "https://a/b"}, {"signature", "c"}}}};
  json no_url = release("https://127.0.0.1:1/p", "c2ln");
  no_url["platforms"]["linux-x86_64"].erase("url");
  json no_signature = release("https://127.0.0.1:1/p", "c2ln");
  no_signature["platforms"]["linux-x86_64"].erase("signature");
  json bad_date = release("https://127.0.0.1:1/p", "c2ln");
  bad_date["pub_date"] = "March 1st";
  // Each manifest starts out valid and has one thing broken, so the full message can be compared.
  // The date case shows that a malformed pub_date fails the check even when version, address and
  // signature are present.
  const std::pair<json, std::string> cases[] = {
      {no_platform,
       R"(the platform "linux-x86_64" was not found in the response's "platforms" object)"},
      {no_url, R"(the update manifest has no "url" field for linux-x86_64)"},
      {no_signature, R"(the update manifest has no "signature" field for linux-x86_64)"},
      {bad_date, R"(the update manifest pub_date "March 1st" is not an RFC 3339 date and time)"},
  };
  for (const auto& [manifest, message] : cases) {
    Result<std::optional<UpdateRecord>> record = updater(publish_manifest(manifest)).check();
    ASSERT_FALSE(record.ok()) << message;
    EXPECT_EQ(record.error(), message);
  }
}

TEST_F(LoopbackUpdate, AMissingManifestFailsWithItsStatus) {
  std::string endpoint = service_->server().https_url("/updates/nothing-here/windows.json");
  Result<std::optional<UpdateRecord>> record = updater(endpoint).check();
  ASSERT_FALSE(record.ok());
  EXPECT_EQ(record.error(), "the update check failed: " + endpoint + " answered status 404");
}

TEST_F(LoopbackUpdate, APlainHttpEndpointIsRefusedWithoutARequest) {
  // The manifest is published under the same path first, so the refusal below comes from the
  // address's scheme and not from a missing file.
  publish_manifest(release("https://127.0.0.1:1/p", "c2ln"));
  std::string endpoint = service_->server().http_url("/updates/" + name_ + "/windows.json");
  size_t requests_before = service_->server().requests().size();
  Result<std::optional<UpdateRecord>> record = updater(endpoint).check();
  ASSERT_FALSE(record.ok());
  EXPECT_EQ(record.error(), "refused: the update endpoint " + endpoint + " is not HTTPS");
  EXPECT_EQ(service_->server().requests().size(), requests_before);
}

// Certificate and host-name checks are on: an authority the updater was not handed, or a
// certificate for another name, ends the check before any request is made.
TEST_F(LoopbackUpdate, AnUntrustedOrMisnamedServerIsRefused) {
  std::string endpoint = publish_manifest(release("https://127.0.0.1:1/p", "c2ln"));
  std::string by_name = endpoint;
  // Both names are 9 characters long and reach the same server on the same port, so only the host
  // name the certificate is checked against changes.
  by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
  size_t requests_before = service_->server().requests().size();

  Result<std::optional<UpdateRecord>> untrusted = updater(endpoint, false).check();
  ASSERT_FALSE(untrusted.ok());
  EXPECT_TRUE(untrusted.error().starts_with("the update check failed: the request for"))
      << untrusted.error();
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();

  // The authority is trusted this time, which leaves the name as the only reason to refuse.
  Result<std::optional<UpdateRecord>> misnamed = updater(by_name).check();
  ASSERT_FALSE(misnamed.ok());
  EXPECT_NE(misnamed.error().find("subject name"), std::string::npos) << misnamed.error();
  // The count was taken before both attempts, so neither of them may have got as far as a request.
  EXPECT_EQ(service_->server().requests().size(), requests_before);
}

TEST_F(LoopbackUpdate, AGoodPackageIsInstalledStartedAndTheProgramAsksToEnd) {
  for (Signing signing : {Signing::kPrehashed, Signing::kLegacy}) {
    // The package is 10 + 16 + 200000 + 1 = 200027 bytes, and the last progress report must give
    // that number as both received and total.
    std::string package = "#!/bin/sh\n# version 0.3.3\n" + std::string(200000, '#') + "\n";
    std::string url = publish_package(package);
    Updater u = updater(publish_manifest(release(url, service_->sign(package, signing))));
    Handle rid = found(u);
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
    int exit_requests = 0;
    Status installed = u.download_and_install(
        rid, [&](std::uint64_t received, auto total) { progress.emplace_back(received, total); },
        [&] { ++exit_requests; });
    ASSERT_TRUE(installed.ok()) << installed.error();

    EXPECT_EQ(testkit::read_file(executable_), package);
    ASSERT_EQ(starter_->started.size(), 1u);
    // The new version is started by its installed path alone, with no arguments.
    EXPECT_EQ(starter_->started[0], CommandLine{executable_.string()});
    EXPECT_EQ(exit_requests, 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, package.size());
    // An optional without a value never equals a number, so this also proves that the total was
    // known.
    EXPECT_EQ(progress.back().second, package.size());

    // SetUp runs once per test, not once per loop round. The old program and an empty record are
    // put back so that the second signature form is judged from the same start.
    testkit::write_file(executable_, "version 0.3.2");
    starter_->started.clear();
  }
}

TEST_F(LoopbackUpdate, AZipPackageIsUnpackedFirst) {
  std::string executable = "#!/bin/sh\n# zipped 0.3.3\n";
  // The signature below covers the zip's bytes, while the file installed must be the inner zaqpop.
  // The README and the enclosing folder check that the program is picked out of the archive.
  std::string package = testkit::make_zip(
      {{"zaqpop-0.3.3/README", "hello"}, {"zaqpop-0.3.3/zaqpop", executable}}, service_->folder());
  Updater u = updater(publish_manifest(release(publish_package(package), service_->sign(package))));
  int exit_requests = 0;
  Status installed = u.download_and_install(found(u), {}, [&] { ++exit_requests; });
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(testkit::read_file(executable_), executable);
  EXPECT_EQ(exit_requests, 1);
}

TEST_F(LoopbackUpdate, ARefusedPackageWritesAndStartsNothing) {
  std::string package = "#!/bin/sh\n# the real 0.3.3\n";
  // It has the same length as the real package, so only the content can give it away.
  std::string changed = "#!/bin/sh\n# the evil 0.3.3\n";
  std::string good_signature = service_->sign(package);
  // The right bytes signed with the wrong key, so the refusal has to come from the key.
  std::string other_signature = testkit::sign(service_->other_key(), package, service_->folder());
  struct Case {
    std::string served;
    std::string signature;
    std::string message_start;
  };
  const Case cases[] = {
      {changed, good_signature,
       "signature refused: mismatch: the signature does not match the package"},
      {package, other_signature, "signature refused: key differs"},
      {package, "this is not base64!", "signature refused: not valid base64"},
  };
  // No reset is needed between rounds, because expect_untouched() requires each refusal to leave
  // the folder as it was.
  for (const Case& c : cases) {
    Updater u = updater(publish_manifest(release(publish_package(c.served), c.signature)));
    int exit_requests = 0;
    Status installed = u.download_and_install(found(u), {}, [&] { ++exit_requests; });
    ASSERT_FALSE(installed.ok()) << c.message_start;
    EXPECT_TRUE(installed.error().starts_with(c.message_start)) << installed.error();
    expect_untouched(exit_requests);
  }
}

TEST_F(LoopbackUpdate, AMissingPackageFailsWithItsStatus) {
  std::string url = service_->server().https_url("/packages/none/zaqpop");
  // The check still succeeds, since it never asks for the package. The missing file shows only
  // when the download starts, and the status is reported instead of a signature refusal.
  Updater u = updater(publish_manifest(release(url, "c2ln")));
  int exit_requests = 0;
  Status installed = u.download_and_install(found(u), {}, [&] { ++exit_requests; });
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "the download failed: " + url + " answered status 404");
  expect_untouched(exit_requests);
}

TEST_F(LoopbackUpdate, InstallNeedsADownloadFirst) {
  std::string package = "#!/bin/sh\n# two steps\n";
  Updater u = updater(publish_manifest(release(publish_package(package), service_->sign(package))));
  Handle update = found(u);
  int exit_requests = 0;
  auto exit = [&] { ++exit_requests; };

  // The first handle is real but names an update that was only found. The second was never given
  // out. Both get the same answer.
  for (Handle wrong : {update, Handle(999)}) {
    Status installed = u.install(wrong, exit);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "nothing to install: handle " + std::to_string(wrong) +
                                     " holds no downloaded update");
  }
  expect_untouched(exit_requests);

  Result<Handle> downloaded = u.download(update, {});
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  // Downloading gives a handle of its own, and that is the one install() accepts. The handle from
  // the check still names only the found update.
  EXPECT_NE(downloaded.value(), update);
  Status installed = u.install(downloaded.value(), exit);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(testkit::read_file(executable_), package);
  EXPECT_EQ(exit_requests, 1);
}

// The HTTPS client's limits, against the same loopback server.
class HttpsLimits : public LoopbackUpdate {
 protected:
  HttpsOptions trusted() const {
    HttpsOptions options;
    options.ca_bundle_path = service_->certificates().ca;
    return options;
  }
};

TEST_F(HttpsLimits, ABodyOverItsCapIsRefusedWhetherAnnouncedOrStreamed) {
  std::string url = service_->publish("/limits/" + name_, std::string(4096, 'x'));
  const TransferLimits small{1024, std::chrono::minutes(1)};
  // The plain address announces its length, so it can be refused early. A chunked answer carries
  // no length, so the cap has to be applied to the bytes as they arrive, including when they come
  // slowly.
  for (const std::string& address : {url, url + "?chunked=1", url + "?chunked=1&trickle=5"}) {
    Result<HttpsResponse> answer = https_get(address, trusted(), small);
    ASSERT_FALSE(answer.ok()) << address;
    EXPECT_NE(answer.error().find("larger than the 1024 bytes allowed"), std::string::npos)
        << answer.error();
  }
  // The cap is inclusive: 4096 bytes pass a limit of 4096.
  Result<HttpsResponse> fits = https_get(url, trusted(), {4096, std::chrono::minutes(1)});
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fits->body.size(), 4096u);
}

TEST_F(HttpsLimits, ASlowServerMeetsTheOverallTimeLimitAndTheStopToken) {
  std::string url = service_->publish("/limits/" + name_, "late") + "?delay=60000";
  auto began = std::chrono::steady_clock::now();
  Result<HttpsResponse> timed_out = https_get(url, trusted(), {1024, std::chrono::seconds(1)});
  ASSERT_FALSE(timed_out.ok());
  // The bound is far above the 1 second limit to leave room for a slow machine. It shows that the
  // limit ended the call, not the server's late answer.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));

  std::stop_source stop;
  std::thread closing([&] {
    // Stops once the request has reached the server (the program closing mid-check).
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string line = "https GET /limits/" + name_ + "?delay=60000";
    // The deadline keeps this thread from waiting forever if the request never shows up. The stop
    // is requested either way, so the call below is still released.
    while (std::chrono::steady_clock::now() < until) {
      std::vector<std::string> seen = service_->server().requests();
      // The timed-out request above used the same address and left the same line in the log, so
      // the second occurrence marks the request that is to be stopped.
      if (std::count(seen.begin(), seen.end(), line) >= 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop.request_stop();
  });
  began = std::chrono::steady_clock::now();
  // With 5 minutes allowed, a return within 30 seconds can only be the stop token's doing and not
  // the time limit's.
  Result<HttpsResponse> stopped =
      https_get(url, trusted(), {1024, std::chrono::minutes(5)}, {}, stop.get_token());
  // The join comes before the assertions because a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable ends the whole program.
  closing.join();
  ASSERT_FALSE(stopped.ok());
  EXPECT_NE(stopped.error().find("stopped"), std::string::npos) << stopped.error();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

TEST_F(HttpsLimits, ProgressComesAtMostEveryTenthOfASecondAndEndsWithTheWhole) {
  // This is 655360 bytes, sent slowly so that the transfer lasts long enough for several reports.
  std::string body(40 * 16384, 'p');
  std::string url = service_->publish("/limits/" + name_, body) + "?trickle=20";
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> reports;
  Result<HttpsResponse> answer = https_get(
      url, trusted(), kPackageLimits, [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        reports.emplace_back(std::chrono::steady_clock::now(), received);
        // The total must be known in every report, from the first one on.
        EXPECT_EQ(total, body.size());
      });
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.back().second, body.size());
  // Every report but the closing one waits its turn; the closing one may come at once.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    // With five reports, i runs from 1 to 3: the gaps before the second, third and fourth are
    // checked, and the closing fifth is left out.
    EXPECT_GE(reports[i].first - reports[i - 1].first, kProgressInterval) << i;
    EXPECT_GT(reports[i].second, reports[i - 1].second) << i;
  }
}

TEST_F(LoopbackUpdate, APreReleaseIsNeverOffered) {
  // By version order 0.3.3-rc.1 is above 0.3.2, so an empty answer means it was turned down for
  // being a pre-release, not for being old.
  Updater u = updater(publish_manifest(release("https://127.0.0.1:1/p", "c2ln", "0.3.3-rc.1")));
  Result<std::optional<UpdateRecord>> record = u.check();
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_FALSE(record.value());
}

}  // namespace
}  // namespace zaqpop::updater

namespace zaqpop::updater {
namespace {

// A signature whose trusted comment names a release must be offered as that release: an old,
// genuinely signed package put up again under a newer number is refused before anything is
// written. A comment naming no version (minisign's own) still passes.
TEST_F(LoopbackUpdate, ASignatureNamingAnotherVersionIsRefused) {
  std::string package = "#!/bin/sh\n# version 0.3.1\n";
  std::string url = publish_package(package);
  auto comment = [](const char* version) {
    // The version goes into both the file name and the version field, so the comment cannot
    // contradict itself.
    return zaq::release_comment_text(1767268800, "zaqpop-" + std::string(version) + ".zip",
                                {"zaqpop", version, "linux-x86_64"});
  };
  struct Case {
    std::string signed_comment;
    std::string offered;
    std::string failure;  // empty: the download succeeds
  } cases[] = {
      {comment("0.3.1"), "0.3.4",
       "signature refused: the package was signed for version 0.3.1 but the manifest offers it "
       "as 0.3.4"},
      {comment("0.3.4"), "0.3.4", ""},
      {"", "0.3.4", ""},
  };
  for (const Case& c : cases) {
    // The trusted comment is itself covered by the signature, so each case needs a new signature
    // although the package bytes stay the same.
    std::string signature = service_->sign(package, Signing::kPrehashed, c.signed_comment);
    Updater u = updater(publish_manifest(release(url, signature, c.offered)));
    Result<Handle> downloaded = u.download(found(u), {});
    if (c.failure.empty()) {
      EXPECT_TRUE(downloaded.ok()) << downloaded.error();
    } else {
      ASSERT_FALSE(downloaded.ok()) << c.signed_comment;
      EXPECT_EQ(downloaded.error(), c.failure);
    }
    // This holds for the accepted cases too: download() only verifies and keeps the package, and
    // writing to the install folder is left to install().
    expect_untouched(0);
  }
}

// A copy that cannot replace itself (installed by the package manager) is offered nothing,
// asks the server nothing, and says why once however often the page checks.
TEST_F(LoopbackUpdate, ACopyThatCannotReplaceItselfIsOfferedNothing) {
  // The manifest offers 0.3.3, which an ordinary copy would accept, so the empty answers below
  // come from replace_check alone.
  std::string endpoint = publish_manifest(release("https://127.0.0.1:1/p", "c2ln"));
  UpdaterSettings settings{endpoint, service_->publisher_key().public_base64, InstallMode::kPassive,
                           "0.3.2", "linux-x86_64"};
  std::vector<std::string> logged;
  Updater::Edges edges;
  edges.https.ca_bundle_path = service_->certificates().ca;
  // A returned text is the reason the copy cannot be replaced, and it ends up in the log line
  // checked below. No value would mean that it can.
  edges.replace_check = [] {
    return std::optional<std::string>("its folder /usr/bin is not writable");
  };
  edges.log = [&logged](const std::string& line) { logged.push_back(line); };
  Updater u(settings, std::move(edges));
  size_t requests_before = service_->server().requests().size();
  // Two checks on the same updater, yet the log must hold exactly one line afterwards.
  for (int check = 0; check < 2; ++check) {
    Result<std::optional<UpdateRecord>> record = u.check();
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_FALSE(record.value());
  }
  EXPECT_EQ(service_->server().requests().size(), requests_before);
  EXPECT_EQ(logged, std::vector<std::string>{
                        "zaqpop: updates are left to whoever installed this copy: its folder "
                        "/usr/bin is not writable"});
  // This test program's own folder, in the build tree, is writable.
  EXPECT_EQ(why_program_cannot_replace_itself(), std::nullopt);
}

}  // namespace
}  // namespace zaqpop::updater
