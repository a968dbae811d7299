// invite-member and send-security-alert.
#include <chrono>
#include <ctime>

#include "auth/service.hpp"
#include "auth/users.hpp"
#include "functions/function.hpp"
#include "mail/outbox.hpp"

namespace vemra::functions {

namespace {

using json = nlohmann::json;

// Gives the first column when the result has exactly one row and that value is not NULL, otherwise
// an empty string; callers that only need the procedure to run ignore the value.
std::string first_row(db::Tx& tx, const std::string& sql, db::Params params) {
  auto r = tx.one(db::Statement{sql, std::move(params)});
  return r.rows() == 1 && !r.is_null(0, 0) ? std::string(r.get(0, 0)) : std::string();
}

// Input is checked and the per-user invite rate consulted before any database or auth-service
// work, so a malformed or rate-limited request reaches neither.
json invite(Call& call) {
  auto email = auth::normalize_email(*call.text("email", 320));
  if (!auth::valid_email(email)) throw Refusal(400, "El correo electrónico no es válido.");
  auto company = *call.uuid("company_id");
  auto role = call.uuid("role_id", true);
  db::Params ids = {company, role};
  if (!call.services.auth.allow(auth::AuthService::Rate::invite, call.user_id()))
    throw Refusal(429, "Enviaste muchas invitaciones seguidas. Espera unos minutos para enviar más.");

  // Nothing is created or sent before the caller's right to invite with that role is known.
  {
    db::Tx tx(call.services.db, call.actor());
    // These procedures answer by raising: a db::Error from them leaves the block without commit
    // and reaches add_function, which turns 42501 into 403 and 22023 or class 23 into 400.
    first_row(tx, "SELECT private.invite_role($1::uuid, $2::uuid)", ids);
    // Bringing back a revoked member needs the right to restore them.
    first_row(tx, "SELECT private.check_reactivation_by_email($1::uuid, $2)", {company, email});
    tx.commit();
  }

  // The link brings the person back to the interface the invitation was sent from, when the
  // auth service's allow-list accepts that address.
  std::string back;
  // Without an Origin header the candidate is empty; either way allowed_redirect decides what
  // redirect, if any, is handed to the auth service.
  if (auto origin = call.request.headers.get("Origin")) back = std::string(*origin) + "/";
  auth::AuthService::Invitation invited;
  try {
    // The user metadata records the company and, when one was given, the role; an absent role is
    // stored as JSON null.
    invited = call.services.auth.invite_user(
        email, {{"invited_company_id", company}, {"invited_role_id", role ? json(*role) : json()}},
        call.services.auth.allowed_redirect(back));
  } catch (const auth::AuthError& e) {
    // Auth-service errors are put in the person's terms: its rate limit stays 429, a rejected
    // address becomes 400 and anything else is answered as 502.
    if (e.status == 429)
      throw Refusal(429, "Ya enviamos una invitación a este correo hace un momento. Espera un "
                         "minuto para volver a enviarla.");
    if (e.status == 400 || e.status == 422) throw Refusal(400, "El correo electrónico no es válido.");
    throw Refusal(502, "No se pudo enviar la invitación.");
  }

  // A second transaction records the membership for the user id the auth service returned; the
  // text invite_apply gives back is answered as membership.
  db::Tx tx(call.services.db, call.actor());
  auto outcome = first_row(tx, "SELECT private.invite_apply($1::uuid, $2::uuid, $3::uuid)",
                           {company, invited.user_id, role});
  tx.commit();
  return json{{"success", true}, {"user_id", invited.user_id}, {"membership", outcome}};
}

// Formats the current time in UTC as day/month/year and hour:minute joined by a Spanish phrase;
// gmtime_r fills the local tm, leaving the shared static result of gmtime untouched.
std::string today_utc() {
  auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%d/%m/%Y a las %H:%M (UTC)", &tm);
  return buf;
}

// Only "enabled" and "disabled" are accepted after trimming; the value chooses the wording and is
// stored in the message meta.
json security_alert(Call& call) {
  auto status = *call.text("status", 20);
  if (status != "enabled" && status != "disabled")
    throw Refusal(400, "El estado debe ser enabled o disabled.");
  bool on = status == "enabled";

  // The person's own address and name, as the auth service stores them.
  db::Tx tx(call.services.db,
            db::Actor{"service_role", R"({"role":"service_role"})", "POST", call.request.path});
  // The account row is read under a service_role actor rather than the caller's own; a missing row
  // or an email that is not a string gives 404.
  auto row = auth::user_by_id(tx, call.user_id());
  if (!row || !(*row)["email"].is_string()) throw Refusal(404, "No encontramos tu cuenta.");
  std::string email = (*row)["email"];
  std::string name;
  // A missing or non-object raw_user_meta_data leaves the name empty, and the greeting is then
  // written without a name.
  if (auto meta = row->value("raw_user_meta_data", json::object()); meta.is_object())
    name = meta.value("full_name", std::string());

  std::string what = on ? "activó" : "desactivó";
  std::string subject = on ? "Activaste la verificación de dos pasos en Vemra"
                           : "Desactivaste la verificación de dos pasos en Vemra";
  std::string greeting = name.empty() ? "Hola:" : "Hola, " + name + ":";
  std::string fact = "La verificación de dos pasos de tu cuenta de Vemra (" + email + ") se " +
                     what + " el " + today_utc() + ".";
  std::string advice = on ? "A partir de ahora te pediremos un código enviado a este correo al "
                            "iniciar sesión con tu contraseña."
                          : "Tu cuenta vuelve a estar protegida solo por tu contraseña.";
  std::string warning = "Si no fuiste tú, cambia tu contraseña de inmediato.";

  using http::html_escape;
  mail::Message m;
  m.to = email;
  m.subject = subject;
  m.kind = "security_alert";
  m.text = greeting + "\n\n" + fact + "\n" + advice + "\n\n" + warning + "\n";
  // Every text placed in the HTML part goes through html_escape, since the name and the email come
  // from the account; the plain-text part uses them as they are.
  m.html = "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>" +
           html_escape(subject) +
           "</title></head><body style=\"margin:0;padding:24px;background:#f4f5f7;"
           "font-family:Helvetica,Arial,sans-serif;color:#111827\"><div style=\"max-width:520px;"
           "margin:0 auto;background:#ffffff;border-radius:12px;padding:32px\"><h1 "
           "style=\"font-size:20px;margin:0 0 16px\">" +
           html_escape(subject) + "</h1><p style=\"margin:0 0 8px\">" + html_escape(greeting) +
           "</p><p style=\"margin:0 0 8px;line-height:1.5\">" + html_escape(fact) +
           "</p><p style=\"margin:0 0 16px;line-height:1.5\">" + html_escape(advice) +
           "</p><p style=\"margin:0;color:#b91c1c;font-weight:bold\">" + html_escape(warning) +
           "</p></div></body></html>";
  m.meta = {{"status", status}};
  // The message is handed to the mail service together with the open transaction, and the
  // transaction is committed only after that.
  call.services.mail.send(tx, m);
  tx.commit();
  return json{{"success", true}};
}

}  // namespace

void register_member_functions(http::Router& router, Services& services) {
  add_function(router, services, "invite-member", invite);
  add_function(router, services, "send-security-alert", security_alert);
}

}  // namespace vemra::functions
