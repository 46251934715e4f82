// Confirmations of the list pages' delete and copy links.
function confirm_delete() {
  return window.confirm("Delete this entry?");
}
function confirm_copy() {
  return window.confirm("Copy this entry?");
}
