#pragma once

namespace frhost::serve {

// The test page at "/": plain HTML and script compiled into the program, with
// nothing fetched from elsewhere. It polls the status every second, runs the
// documents through the same endpoints a point-of-sale program uses, and
// shows the answers and, on a simulated board, the paper.
inline constexpr const char* kTestPage = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>fr_host serve: test page</title>
<style>
body { font-family: sans-serif; margin: 1em; }
section { border: 1px solid #bbb; padding: 0.5em 1em; margin-bottom: 1em; }
table td { padding: 0 1em 0 0; }
textarea { width: 100%; font-family: monospace; }
pre { background: #f4f4f4; padding: 0.5em; white-space: pre-wrap; }
#paper img { border: 1px solid #999; margin: 0 0.5em 0.5em 0; vertical-align: top; }
.fault { color: #a00; }
</style>
</head>
<body>
<h1>Register</h1>
<section>
<h2>Status</h2>
<table>
<tr><td>flags</td><td id="flags">-</td></tr>
<tr><td>shift</td><td id="shift">-</td></tr>
<tr><td>cash in the drawer</td><td id="drawer">-</td></tr>
<tr><td>last document</td><td id="lastDocument">-</td></tr>
<tr><td>open document</td><td id="openDocument">-</td></tr>
<tr><td>refreshed</td><td id="refreshed">never</td></tr>
</table>
<p id="statusFault" class="fault"></p>
</section>

<section>
<h2>Login</h2>
<label>cashier <input id="cashier" type="number" min="1" max="20" value="20"></label>
<label>password <input id="password" type="password" value=""></label>
<label>operator <input id="operator" type="text" value=""></label>
<label>token <input id="token" type="password" value="" placeholder="only off the loopback address"></label>
</section>

<section>
<h2>Receipt</h2>
<textarea id="receiptJson" rows="8">{
  "operation": "sale",
  "items": [{"name": "Bread", "price": "45.90", "quantity": 1, "taxRate": 1}],
  "payments": {"cash": "50.00"}
}</textarea>
<button id="runReceipt">Run the receipt</button>
</section>

<section>
<h2>Other documents</h2>
<button id="openShift">Open shift</button>
<button id="closeShift">Close shift</button>
<label>amount <input id="cashAmount" type="text" value="100.00"></label>
<button id="cashIn">Cash in</button>
<button id="cashOut">Cash out</button>
<button id="cancel">Cancel the open document</button>
<button id="xReport">X-report</button>
<br>
<textarea id="registrationJson" rows="6">{
  "inn": "7701234567", "regNumber": "0000000001012345",
  "userName": "Shop", "settlementPlace": "Shop 1", "settlementAddress": "Tver",
  "taxRates": [{"number": 1, "method": 1, "rate": "20.00", "name": "VAT 20%"}]
}</textarea>
<button id="register">Register</button>
<button id="preview">Preview the registration</button>
</section>

<section>
<h2>Answer</h2>
<table>
<tr><td>HTTP status</td><td id="answerStatus">-</td></tr>
<tr><td>code</td><td id="answerCode">-</td></tr>
<tr><td>message</td><td id="answerMessage">-</td></tr>
<tr><td>document number</td><td id="answerNumber">-</td></tr>
</table>
<pre id="answer"></pre>
</section>

<section>
<h2>Paper</h2>
<div id="paper"></div>
</section>

<script>
"use strict";
function headers(json) {
  const h = {};
  if (json) h["Content-Type"] = "application/json";
  const token = document.getElementById("token").value;
  if (token) h["Authorization"] = "Bearer " + token;
  return h;
}
async function getJson(path) {
  const res = await fetch(path, {headers: headers(false)});
  return {status: res.status, body: await res.json()};
}
function login(extra) {
  const body = {
    cashier: Number(document.getElementById("cashier").value),
    password: Number(document.getElementById("password").value)
  };
  const operator = document.getElementById("operator").value;
  if (operator && extra !== "noOperator") body.operator = operator;
  return body;
}
function text(id, value) {
  document.getElementById(id).textContent = value === undefined || value === null ? "-" : String(value);
}
async function post(path, body) {
  let answer;
  try {
    const res = await fetch(path, {method: "POST", headers: headers(true), body: JSON.stringify(body)});
    answer = {status: res.status, body: await res.json()};
  } catch (e) {
    answer = {status: "no answer", body: {error: String(e)}};
  }
  text("answerStatus", answer.status);
  text("answerCode", answer.body.code);
  text("answerMessage", answer.body.message || answer.body.error);
  text("answerNumber", answer.body.documentNumber);
  text("answer", JSON.stringify(answer.body, null, 2));
  refreshPaper();
  return answer;
}
function withDocument(key, id) {
  const body = login();
  try {
    body[key] = JSON.parse(document.getElementById(id).value);
  } catch (e) {
    text("answerStatus", "not sent");
    text("answer", "the " + key + " is not valid JSON: " + e);
    return null;
  }
  return body;
}
function on(id, action) { document.getElementById(id).addEventListener("click", action); }
on("runReceipt", () => { const b = withDocument("receipt", "receiptJson"); if (b) post("/api/receipt", b); });
on("register", () => { const b = withDocument("registration", "registrationJson"); if (b) post("/api/registration", b); });
on("preview", () => { const b = withDocument("registration", "registrationJson"); if (b) post("/api/registration/preview", b); });
on("openShift", () => post("/api/shift/open", login()));
on("closeShift", () => post("/api/shift/close", login()));
on("cashIn", () => post("/api/cash-in", Object.assign(login(), {amount: document.getElementById("cashAmount").value})));
on("cashOut", () => post("/api/cash-out", Object.assign(login(), {amount: document.getElementById("cashAmount").value})));
on("cancel", () => post("/api/cancel", {}));
on("xReport", () => post("/api/report", Object.assign(login("noOperator"), {kind: "x"})));

let refreshes = 0;
async function refreshStatus() {
  try {
    const status = await getJson("/api/status");
    const shift = await getJson("/api/shift");
    if (status.status !== 200 || shift.status !== 200) {
      text("statusFault", (status.body.error || status.body.message) + " (HTTP " + status.status + ")");
    } else {
      text("statusFault", "");
      const flags = status.body.flagNames;
      text("flags", Array.isArray(flags) ? flags.join(", ") : (flags || "none"));
      text("lastDocument", status.body.lastDocumentNumber);
      text("openDocument", status.body.openDocumentType);
      text("shift", shift.body.shiftNumber + (shift.body.shiftOpen === "yes" ? " (open)" : " (closed)"));
      text("drawer", shift.body.cashInDrawer);
      refreshes += 1;
      text("refreshed", refreshes + " times, last at " + new Date().toLocaleTimeString());
    }
  } catch (e) {
    text("statusFault", "the service is not answering: " + e);
  }
}
const shownPictures = new Set();
async function refreshPaper() {
  try {
    const paper = await getJson("/paper");
    const box = document.getElementById("paper");
    for (const name of paper.body.pictures || []) {
      if (shownPictures.has(name)) continue;
      shownPictures.add(name);
      const res = await fetch("/paper/" + name, {headers: headers(false)});
      if (!res.ok) continue;
      const img = document.createElement("img");
      img.alt = name;
      img.title = name;
      img.dataset.name = name;
      img.src = URL.createObjectURL(await res.blob());
      box.prepend(img);
    }
  } catch (e) {
    // The paper is shown again at the next refresh.
  }
}
async function tick() {
  await refreshStatus();
  await refreshPaper();
  setTimeout(tick, 1000);
}
tick();
</script>
</body>
</html>
)page";

}  // namespace frhost::serve
