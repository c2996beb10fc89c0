// The organisation and project settings pages over HTTPS: who may change what, information with its
// duplicate rule and cleaned business number, the main office, the mail prefix, the project address, and
// logos and photos from upload to removal.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// A real PNG signature followed by plain text. The uploads below are accepted with it, so the
// service judges the type by the leading bytes and does not need a picture that can be decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "logo pixels";
// The same for JPEG, whose files begin with FF D8 FF.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "photo pixels";

class SettingsTest : public testing::DemoServiceTest {
 protected:
  // Posts a multipart form to the collection's image route. An empty email sends no cookie, which
  // makes the request anonymous.
  Answer upload(const std::string& collection, const std::string& email,
                const httplib::MultipartFormDataItems& form) {
    httplib::Headers headers;
    if (!email.empty()) headers.emplace("Cookie", cookie_of(email));
    auto result = running_->client()->Post("/api/" + collection + "/image", headers, form);
    // An empty result means no HTTP answer came at all, so it is thrown instead of being mistaken
    // for a refusal.
    if (!result) throw std::runtime_error("no answer to the upload");
    // With exceptions off, a body that is not JSON becomes a discarded value, and the caller can
    // still check the status.
    return {result->status, json::parse(result->body, nullptr, false)};
  }
  // The file name and declared type say PNG whatever the bytes are. The logo test depends on this
  // when it sends a JPEG through here.
  Answer upload_image(const std::string& collection, const std::string& id_field, const std::string& id,
                      const std::string& type, const std::string& bytes, const std::string& email) {
    return upload(
        collection, email,
        {{id_field, id, "", ""}, {"type", type, "", ""}, {"file", bytes, type + ".png", "image/png"}});
  }
  httplib::Result get_raw(const std::string& path, const std::string& email) {
    return running_->client()->Get(path, httplib::Headers{{"Cookie", cookie_of(email)}});
  }
  // Pictures in the object store (the picture areas only: the demonstration documents live elsewhere).
  std::size_t stored_object_count() {
    std::size_t count = 0;
    for (const auto* area : {"organisations", "projects"}) {
      const auto root = options_.data_dir / "objects" / area;
      // An area's folder may not exist before its first picture, and the directory iterator would
      // throw on a missing path.
      if (!std::filesystem::exists(root)) continue;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Files under a name that starts with a dot are left out, so working files do not count as
        // pictures.
        if (entry.is_regular_file() && entry.path().string().find("/.") == std::string::npos) ++count;
      }
    }
    return count;
  }
};

TEST_F(SettingsTest, OnlyAdministratorsChangeSettingsAndRefusalsChangeNothing) {
  const std::string org = kHarbourside;
  const std::string tower = kTower;
  // The removal of a project administrator is addressed by the membership row's id, so the real
  // one is looked up. An invented id could be refused for not existing, which would say nothing
  // about permission.
  const auto daniel_project_admin_row = single_text(
      "SELECT id FROM project_members WHERE is_admin = 1 AND project_id = '" + tower + "' AND user_id = ?1",
      kDanielId);
  ASSERT_FALSE(daniel_project_admin_row.empty());
  // kDaniel administers the tower project but not the organisation, so he belongs in this list and
  // not in the next. Rights over a project give none over its organisation.
  const std::vector<std::string> organisation_outsiders = {kDaniel, kJake};
  const std::vector<std::string> project_outsiders = {kLiam, kJake};
  // Each row is a request that is sent once without a session and once for each listed person. The
  // bodies are filled in so that the refusal can be put down to who is asking.
  const struct {
    std::vector<std::string> who;
    std::string method;
    std::string path;
    json body;
  } operations[] = {
      {organisation_outsiders,
       "POST",
       "/api/organisations/" + org + "/settings/info",
       {{"name", "Taken Over"}}},
      {organisation_outsiders,
       "POST",
       "/api/organisations/" + org + "/settings/address",
       {{"name", "Head Office"}, {"city", "Perth"}}},
      {organisation_outsiders, "PUT", "/api/organisations/" + org + "/mail-prefix", {{"mailPrefix", "ZZ"}}},
      {organisation_outsiders, "DELETE", "/api/organisations/image?organisationId=" + org + "&type=logo",
       json::object()},
      {organisation_outsiders, "POST", "/api/organisation/" + org + "/dismiss-setup", json::object()},
      {organisation_outsiders,
       "POST",
       "/api/organisation/" + org + "/dashboard/layout",
       {{"layout", json::array()}}},
      {organisation_outsiders, "GET", "/api/reports/" + org + "/org", nullptr},
      {organisation_outsiders, "POST", "/api/tool-defaults", {{"organisationId", org}}},
      {organisation_outsiders,
       "POST",
       "/api/organisations/" + org + "/user-applications/reject",
       {{"applicationId", "any"}}},
      {project_outsiders, "POST", "/api/projects/" + tower + "/settings/address", {{"city", "Ryde"}}},
      {project_outsiders, "DELETE", "/api/projects/image?projectId=" + tower + "&type=photo", json::object()},
      {project_outsiders,
       "POST",
       "/api/projects/" + tower + "/activate-templates",
       {{"organisationId", org}}},
      {project_outsiders, "DELETE", "/api/projects/admins?adminId=" + daniel_project_admin_row,
       json::object()},
  };
  // Taken before the first attempt and compared after the last, so a row changed by any of the
  // refused requests would show up.
  const auto before = dump_without_sessions();
  for (const auto& operation : operations) {
    // No session gives 401, while a known person without the right gets 403 below.
    EXPECT_EQ(send(operation.method, operation.path, "", operation.body).status, 401) << operation.path;
    for (const auto& email : operation.who) {
      EXPECT_EQ(send(operation.method, operation.path, email, operation.body).status, 403)
          << email << " " << operation.method << " " << operation.path;
    }
  }
  for (const auto& email : organisation_outsiders) {
    EXPECT_EQ(upload_image("organisations", "organisationId", org, "logo", kPng, email).status, 403) << email;
  }
  for (const auto& email : project_outsiders) {
    EXPECT_EQ(upload_image("projects", "projectId", tower, "logo", kPng, email).status, 403) << email;
  }
  EXPECT_EQ(dump_without_sessions(), before);
  // Picture bytes lie outside the database, so the equal dumps alone would not reveal a file left
  // by a refused upload.
  EXPECT_EQ(stored_object_count(), 0u);
}

TEST_F(SettingsTest, OrganisationInformationOfficeAndMailPrefix) {
  const std::string base = std::string("/api/organisations/") + kHarbourside;
  // The name is trimmed and the number loses its spaces, dashes and dots: "51 824-753.556 9" is
  // kept as 518247535569. A description sent as null stays null.
  auto saved = send("POST", base + "/settings/info", kSarah,
                    {{"name", "  Harbourside Building Group  "},
                     {"description", nullptr},
                     {"businessNumber", "51 824-753.556 9"},
                     {"discipline", "Builder"}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body["data"]["name"], "Harbourside Building Group");
  EXPECT_EQ(saved.body["data"]["businessNumber"], "518247535569");
  EXPECT_TRUE(saved.body["data"]["description"].is_null());

  // Southern Cross may not take exactly the same name and number; the same name with its own number is fine.
  const std::string southern_cross = std::string("/api/organisations/") + kSouthernCross + "/settings/info";
  // Names are compared without regard to case and numbers after cleaning, so "51.824.753.5569"
  // collides with the number saved above. The rows run in order against the same organisation, and
  // the third really renames it.
  const struct {
    json body;
    int status;
  } attempts[] = {
      {{{"name", "harbourside building group"}, {"businessNumber", "518247535569"}}, 409},
      {{{"name", "Harbourside Building Group"}, {"businessNumber", "51.824.753.5569"}}, 409},
      {{{"name", "Harbourside Building Group"}}, 200},  // keeps its own stored number
      {{{"name", "S"}}, 400},
      {{{"name", std::string(50, 'x')}}, 400},
      {{{"name", "Southern Cross"}, {"businessNumber", std::string(50, '7')}}, 400},
      {{{"businessNumber", "1"}}, 400},
  };
  for (const auto& row : attempts) {
    EXPECT_EQ(send("POST", southern_cross, kJake, row.body).status, row.status) << row.body.dump();
  }
  // The accepted row sent no number and the others were refused, so the number from the
  // demonstration data must still be there.
  EXPECT_EQ(single_text("SELECT business_number FROM organisations WHERE id = ?1", kSouthernCross),
            "33102417032");

  // A one-letter name is refused for the office, as it is for the organisation.
  EXPECT_EQ(send("POST", base + "/settings/address", kSarah, {{"name", "M"}, {"city", "Sydney"}}).status,
            400);
  // The street has spaces around it and the postal code is empty. They are expected back trimmed
  // and as null.
  auto office = send("POST", base + "/settings/address", kSarah,
                     {{"name", "Main Office"},
                      {"streetAddress1", " 12 Pier Street "},
                      {"city", "Sydney"},
                      {"state", "NSW"},
                      {"postalCode", ""},
                      {"country", "Australia"}});
  ASSERT_EQ(office.status, 200) << office.body;
  // The office is read back through another route and by someone who may not edit it, which shows
  // that it was stored and not merely echoed.
  auto layout = send("GET", std::string("/api/organisation/") + kHarbourside + "/layout", kDaniel);
  ASSERT_EQ(layout.status, 200);
  const auto main_office = layout.body["organisation"]["mainOffice"];
  EXPECT_EQ(main_office["name"], "Main Office");
  EXPECT_EQ(main_office["streetAddress1"], "12 Pier Street");
  EXPECT_TRUE(main_office["postalCode"].is_null());
  EXPECT_EQ(main_office["country"], "Australia");

  // The rows build on each other. The nine-character prefix is refused and leaves HBC in place,
  // the next is trimmed before it is stored, and null clears the prefix, which then reads as empty
  // text.
  const struct {
    json prefix;
    int status;
    std::string stored;
  } prefixes[] = {
      {"TOOLONG99", 400, "HBC"},
      {" HBC2 ", 200, "HBC2"},
      {nullptr, 200, ""},
  };
  for (const auto& row : prefixes) {
    EXPECT_EQ(send("PUT", base + "/mail-prefix", kSarah, {{"mailPrefix", row.prefix}}).status, row.status)
        << row.prefix.dump();
    EXPECT_EQ(single_text("SELECT mail_prefix FROM organisations WHERE id = ?1", kHarbourside), row.stored);
  }
}

TEST_F(SettingsTest, ProjectAddressIsKeptAndArchivedProjectsStayReadOnly) {
  const auto path = std::string("/api/projects/") + kTower + "/settings/address";
  auto saved =
      send("POST", path, kDaniel,
           {{"streetAddress1", "1 Waterloo Road"}, {"city", "Macquarie Park"}, {"country", "Australia"}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  // A project member without administrator rights reads the address. The state was not sent when
  // it was saved and comes back as null.
  auto layout = send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", kLiam);
  ASSERT_EQ(layout.status, 200);
  EXPECT_EQ(layout.body["project"]["address"]["city"], "Macquarie Park");
  EXPECT_TRUE(layout.body["project"]["address"]["state"].is_null());

  const auto newtown = std::string(kNewtown);
  // The sender administers the organisation and could change a project in use, so this refusal
  // comes from the project being archived.
  EXPECT_EQ(
      send("POST", "/api/projects/" + newtown + "/settings/address", kSarah, {{"city", "Newtown"}}).status,
      403);
  EXPECT_EQ(upload_image("projects", "projectId", newtown, "logo", kPng, kSarah).status, 403);
  // The 403 alone would not prove that nothing was written, so the address table is checked too.
  EXPECT_EQ(single_text("SELECT count(*) FROM project_addresses WHERE project_id = ?1", newtown), "0");
}

TEST_F(SettingsTest, LogoIsServedReplacedAndRemoved) {
  const std::string org = kHarbourside;
  auto first = upload_image("organisations", "organisationId", org, "logo", kPng, kSarah);
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string first_url = first.body["imageUrl"];
  // The address is the serving route followed by the object's key, and the key itself starts with
  // the owner's collection and id.
  ASSERT_TRUE(first_url.starts_with("/api/organisations/image/organisations/" + org + "/logo-")) << first_url;

  // The header carries the key; the interface's address rule turns it into the same path.
  auto header = send("GET", "/api/projects/info/header-data", kDaniel);
  // Stays empty if the organisation is not in the answer, and the comparison below then fails.
  std::string key;
  for (const auto& organisation : header.body["organisations"]) {
    if (organisation["id"] == org) key = organisation["logo"];
  }
  EXPECT_EQ("/api/organisations/image/" + key, first_url);

  auto served = get_raw(first_url, kJake);  // Jake sees Harbourside through the tower
  ASSERT_EQ(served->status, 200);
  EXPECT_EQ(served->body, kPng);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
  // A sandbox policy makes a browser that opens the file directly treat it as isolated content,
  // with scripts off.
  EXPECT_TRUE(served->get_header_value("Content-Security-Policy").starts_with("sandbox"));

  // A JPEG sent under a PNG name and type is stored and served as what it is; the old logo is gone.
  auto second = upload_image("organisations", "organisationId", org, "logo", kJpeg, kSarah);
  ASSERT_EQ(second.status, 200) << second.body;
  const std::string second_url = second.body["imageUrl"];
  // Each upload gets an address of its own, so a replacement never appears under the old one. Here
  // the extension changes as well, because it follows the detected type.
  EXPECT_NE(second_url, first_url);
  EXPECT_TRUE(second_url.ends_with(".jpg")) << second_url;
  // The old address is gone even for the organisation's administrator, so this 404 is not a matter
  // of rights.
  EXPECT_EQ(get_raw(first_url, kSarah)->status, 404);
  EXPECT_EQ(get_raw(second_url, kSarah)->get_header_value("Content-Type"), "image/jpeg");
  // Replacing a logo must not pile up files: two uploads leave one object.
  EXPECT_EQ(stored_object_count(), 1u);

  // The owner and kind travel in a JSON body here, while the refusal test above names them in the
  // query.
  auto removed =
      send("DELETE", "/api/organisations/image", kSarah, {{"organisationId", org}, {"type", "logo"}});
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_TRUE(removed.body["imageUrl"].is_null());
  EXPECT_EQ(get_raw(second_url, kSarah)->status, 404);
  EXPECT_EQ(single_text("SELECT logo_key FROM organisations WHERE id = ?1", org), "");
  // Removal has to clear the stored file as well as the reference in the organisation's row.
  EXPECT_EQ(stored_object_count(), 0u);
}

TEST_F(SettingsTest, DeletingAProjectOrAnOrganisationDeletesItsImages) {
  // Takes the object key from an image address by cutting after "/image/", which is 7 characters
  // long. "/api/organisations/image/organisations/x/logo-1.png" has it at position 18, so the key
  // starts at 25: "organisations/x/logo-1.png".
  const auto key_of = [](const Answer& upload) {
    const std::string url = upload.body["imageUrl"];
    return url.substr(url.find("/image/") + 7);
  };
  const auto stored = [&](const std::string& key) { return options_.data_dir / "objects" / key; };
  const auto organisation_logo =
      key_of(upload_image("organisations", "organisationId", kHarbourside, "logo", kPng, kSarah));
  const auto tower_photo = key_of(upload_image("projects", "projectId", kTower, "photo", kJpeg, kDaniel));
  const auto tower_logo = key_of(upload_image("projects", "projectId", kTower, "logo", kPng, kDaniel));
  const auto other_logo =
      key_of(upload_image("organisations", "organisationId", kSouthernCross, "logo", kPng, kJake));
  // Without this check, a failed upload could make the later "does not exist" checks pass for the
  // wrong reason.
  ASSERT_EQ(stored_object_count(), 4u);

  // Deleting a project is the organisation's decision (can_delete_projects): Sarah administers it.
  ASSERT_EQ(send("POST", "/api/projects/delete", kSarah, {{"projectId", kTower}}).status, 200);
  EXPECT_FALSE(std::filesystem::exists(stored(tower_photo)));
  EXPECT_FALSE(std::filesystem::exists(stored(tower_logo)));
  // Deleting a project takes its own pictures only, and the logo of the organisation around it
  // stays.
  EXPECT_TRUE(std::filesystem::exists(stored(organisation_logo)));

  ASSERT_EQ(send("POST", "/api/organisations/delete", kSarah, {{"organisationId", kHarbourside}}).status,
            200);
  EXPECT_FALSE(std::filesystem::exists(stored(organisation_logo)));
  // The other organisation's logo must survive, which shows that the deletion is bound to the
  // owner and does not sweep the whole area.
  EXPECT_TRUE(std::filesystem::exists(stored(other_logo)));
  EXPECT_EQ(stored_object_count(), 1u);
}

TEST_F(SettingsTest, ImagesAreServedOnlyUnderTheirOwnerToPeopleWhoSeeIt) {
  auto logo = upload_image("organisations", "organisationId", kSouthernCross, "logo", kPng, kJake);
  ASSERT_EQ(logo.status, 200) << logo.body;
  const std::string logo_url = logo.body["imageUrl"];
  auto photo = upload_image("projects", "projectId", kTower, "photo", kJpeg, kDaniel);
  ASSERT_EQ(photo.status, 200) << photo.body;
  const std::string photo_url = photo.body["imageUrl"];
  // The bare key lets the same object be requested through the image route, through the wrong
  // collection's route and through /storage.
  const auto photo_key = photo_url.substr(std::string("/api/projects/image/").size());
  // The layout points to the /storage address of the photo, while the upload answered with the
  // image route. Both lead to one key.
  EXPECT_EQ(send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", kLiam)
                .body["project"]["projectPhoto"],
            "/storage/" + photo_key);

  // A fresh project has none of the demonstration members on it. It gives a picture that kJake may
  // not see, although he sees the tower in the same organisation.
  auto hidden_project =
      send("POST", "/api/add-project", kSarah,
           {{"name", "Parramatta Fitout"}, {"organisationId", kHarbourside}, {"projectValue", "100"}});
  ASSERT_EQ(hidden_project.status, 201) << hidden_project.body;
  auto hidden_photo =
      upload_image("projects", "projectId", hidden_project.body["projectId"], "photo", kJpeg, kSarah);
  ASSERT_EQ(hidden_photo.status, 200) << hidden_photo.body;
  const std::string hidden_photo_url = hidden_photo.body["imageUrl"];
  const auto hidden_photo_key = hidden_photo_url.substr(std::string("/api/projects/image/").size());

  // Sarah's avatar is a stored object too, but no organisation's image.
  const httplib::MultipartFormDataItems avatar{{"file", kPng, "avatar.png", "image/png"}};
  auto avatar_answer = running_->client()->Post("/api/settings/account/profile/avatar",
                                                httplib::Headers{{"Cookie", cookie_of(kSarah)}}, avatar);
  ASSERT_EQ(avatar_answer->status, 200);
  const std::string avatar_url = json::parse(avatar_answer->body)["avatarUrl"];  // "/storage/users/<id>/…"
  const auto avatar_key = avatar_url.substr(std::string("/storage/").size());

  // Someone who may not see a picture gets 404, the same answer as for one that does not exist.
  // The image routes also refuse keys of another collection: the tower's photo and an avatar are
  // both 404 under organisations, even for people who may see them elsewhere. The path with ".."
  // must not lead out of the object folder.
  const struct {
    std::string path;
    const char* who;
    int status;
  } reads[] = {
      {logo_url, kJake, 200},
      {photo_url, kLiam, 200},
      {logo_url, kDaniel, 404},  // Southern Cross is nothing to him
      {"/api/organisations/image/" + photo_key, kDaniel, 404},
      {"/api/organisations/image/" + avatar_key, kSarah, 404},
      {"/api/projects/image/../../tls/server.key", kSarah, 404},
      // The stored objects behind them follow the same owners.
      {"/storage/" + logo_url.substr(logo_url.find("/image/") + 7), kJake, 200},
      {"/storage/" + logo_url.substr(logo_url.find("/image/") + 7), kDaniel, 404},
      {"/storage/" + photo_key, kLiam, 200},
      {"/storage/" + hidden_photo_key, kJake, 404},  // a Harbourside project he is not on
      {"/storage/" + hidden_photo_key, kSarah, 200},
      {avatar_url, kJake, 200},  // avatars show to colleagues
  };
  for (const auto& row : reads) {
    auto answer = get_raw(row.path, row.who);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, row.status) << row.who << " " << row.path;
  }

  // Pictures change only through their owner's routes, and nobody writes into another user's area.
  const auto put = [&](const std::string& key, const char* who) {
    return running_->client()
        ->Put("/storage/" + key, httplib::Headers{{"Cookie", cookie_of(who)}}, kPng, "image/png")
        ->status;
  };
  const auto objects_before = stored_object_count();
  // kJake could upload this organisation's logo through the settings route above, so what is
  // refused here is the way in and not the person.
  EXPECT_EQ(put("organisations/" + std::string(kSouthernCross) + "/logo-0000.png", kJake), 403);
  EXPECT_EQ(put("projects/" + std::string(kTower) + "/photo-0000.png", kDaniel), 403);
  EXPECT_EQ(put("users/" + std::string(kSarahId) + "/notes.png", kJake), 403);
  // This count covers the organisation and project areas. The users area is covered by the next
  // line.
  EXPECT_EQ(stored_object_count(), objects_before);
  // The same key as in the refused attempt, now sent by its owner. A key is stored only once, so
  // success also shows that the refused attempt left nothing under it.
  EXPECT_EQ(put("users/" + std::string(kSarahId) + "/notes.png", kSarah), 200);
}

TEST_F(SettingsTest, BadUploadsAreRefusedBeforeAnythingIsStored) {
  const std::string org = kHarbourside;
  // Each form has one thing wrong. The oversized file is a valid PNG start of 19 bytes plus
  // exactly 5 MiB of filler, so it passes the type check and exceeds the limit by those 19 bytes.
  const struct {
    httplib::MultipartFormDataItems form;
    const char* why;
  } uploads[] = {
      {{{"organisationId", org, "", ""},
        {"type", "logo", "", ""},
        {"file", "GIF89a not allowed", "logo.gif", "image/gif"}},
       "not a PNG, JPEG or WebP"},
      {{{"organisationId", org, "", ""}, {"type", "logo", "", ""}, {"file", "", "logo.png", "image/png"}},
       "empty"},
      {{{"organisationId", org, "", ""},
        {"type", "logo", "", ""},
        {"file", kPng + std::string(5 * 1024 * 1024, 'x'), "logo.png", "image/png"}},
       "over 5 MiB"},
      {{{"organisationId", org, "", ""},
        {"type", "banner", "", ""},
        {"file", kPng, "banner.png", "image/png"}},
       "unknown kind"},
      {{{"organisationId", org, "", ""}, {"type", "logo", "", ""}}, "no file"},
      {{{"type", "logo", "", ""}, {"file", kPng, "logo.png", "image/png"}}, "no owner"},
  };
  for (const auto& row : uploads) {
    EXPECT_EQ(upload("organisations", kSarah, row.form).status, 400) << row.why;
  }
  EXPECT_EQ(stored_object_count(), 0u);
  // Counts over all organisations, so a picture attached to the wrong one would be noticed too.
  EXPECT_EQ(
      single_text("SELECT count(*) FROM organisations WHERE logo_key IS NOT NULL OR photo_key IS NOT NULL"),
      "0");
}

// Form uploads are read as they arrive, their files straight to disk: a body that is not a well-formed form,
// or that holds more than the route takes, is refused with nothing stored and no received file left behind.
TEST_F(SettingsTest, FormUploadsAreReadAsTheyArriveAndBrokenOnesLeaveNothing) {
  // The forms are put together by hand because a client library would only send well-formed ones.
  const std::string boundary = "b0undary";
  const std::string form_type = "multipart/form-data; boundary=" + boundary;
  // One part: delimiter line, headers, blank line, content. The closing line break belongs to the
  // next delimiter and not to the content, so a part without a delimiter after it is incomplete.
  const auto part = [&](const std::string& headers, const std::string& content) {
    return "--" + boundary + "\r\n" + headers + "\r\n\r\n" + content + "\r\n";
  };
  const auto field = [&](const std::string& name, const std::string& value) {
    return part("Content-Disposition: form-data; name=\"" + name + "\"", value);
  };
  const auto file = [&](const std::string& bytes) {
    return part("Content-Disposition: form-data; name=\"file\"; filename=\"logo.png\"\r\nContent-Type: image/png",
                bytes);
  };
  const std::string end = "--" + boundary + "--\r\n";
  // The fields that a valid upload needs, placed ahead of the file. Most rows reuse them so that
  // only the fault under test differs.
  const auto owner = field("organisationId", kHarbourside) + field("type", "logo");
  // The message is compared as well as the status, since every row answers 400 and a form refused
  // for the wrong reason would otherwise pass. In the row with two files, each one is acceptable
  // alone and the second causes the refusal.
  const struct {
    const char* why;
    std::string content_type;
    std::string body;
    const char* error;
  } refused[] = {
      {"no boundary", "multipart/form-data", owner + file(kPng) + end, "The form could not be read"},
      {"a part cut off", form_type,
       owner + "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n\r\n" + kPng,
       "The form could not be read"},
      {"no closing boundary", form_type, owner + file(kPng), "The form could not be read"},
      {"a part without a name", form_type, owner + part("Content-Disposition: form-data", "x") + file(kPng) + end,
       "The form could not be read"},
      {"a field past its limit", form_type,
       field("organisationId", kHarbourside) + field("type", std::string(300, 'l')) + file(kPng) + end,
       "A form field is too long"},
      {"a file past its limit", form_type, owner + file(kPng + std::string(5 * 1024 * 1024, 'x')) + end,
       "The uploaded file is too large"},
      {"two files", form_type, owner + file(kPng) + file(kJpeg) + end, "Too many files"},
  };
  const auto before = dump_without_sessions();
  const httplib::Headers headers{{"Cookie", cookie_of(kSarah)}};
  for (const auto& row : refused) {
    // The content type is passed separately from the body, which lets the first row leave out the
    // boundary while its body still uses one.
    auto answer = running_->client()->Post("/api/organisations/image", headers, row.body, row.content_type);
    ASSERT_TRUE(answer) << row.why;
    EXPECT_EQ(answer->status, 400) << row.why;
    EXPECT_EQ(json::parse(answer->body, nullptr, false).value("error", ""), row.error) << row.why;
  }
  EXPECT_EQ(dump_without_sessions(), before);
  EXPECT_EQ(stored_object_count(), 0u);
  // Several rows fail after file bytes have already arrived, so an empty folder shows that the
  // partly received files were removed.
  EXPECT_TRUE(std::filesystem::is_empty(options_.data_dir / "objects" / ".incoming"));

  // The same form well made is taken whole however the client cuts it up: sent chunked, in pieces shorter than
  // its boundary.
  const auto body = owner + file(kPng) + end;
  // No length is given, so the client sends the body chunked and asks this function for more until
  // done() is called.
  auto stored = running_->client()->Post(
      "/api/organisations/image", headers,
      [&](std::size_t offset, httplib::DataSink& sink) {
        // The offset is the number of bytes sent so far. The boundary has 8 characters and each
        // piece at most 7, so no delimiter ever arrives in one piece.
        if (offset < body.size()) return sink.write(body.data() + offset, std::min<std::size_t>(7, body.size() - offset));
        sink.done();
        return true;
      },
      form_type);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->status, 200) << stored->body;
  const std::string url = json::parse(stored->body)["imageUrl"];
  // Comparing the served bytes with the original shows that no delimiter bytes got into the file
  // and no content was lost at the cuts.
  EXPECT_EQ(get_raw(url, kSarah)->body, kPng);
  // After a success the folder must be empty too: the received file has become the stored object
  // and no copy stays behind.
  EXPECT_TRUE(std::filesystem::is_empty(options_.data_dir / "objects" / ".incoming"));
}

}  // namespace
}  // namespace mavoli::service
