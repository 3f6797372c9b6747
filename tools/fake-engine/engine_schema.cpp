/*
 * Holds the tables the configuration is checked against: which keys an object may have and which
 * kind of value a key takes. A key list is one string with spaces between the names, and the
 * readers in engine_config.cpp combine several for one object, such as "type tag", dialer and
 * vless for a vless outbound. kinds maps a key to its kind without regard to the object it stands
 * in, so a name has the same kind everywhere.
 */
#include "engine_schema.h"

namespace engine_schema {

namespace keys {
// load has readers for log, dns, inbounds, outbounds, route and experimental; the other names are
// accepted at this level but have no reader there.
const char *const top =
    "$schema log dns ntp certificate endpoints inbounds outbounds route services experimental";
const char *const log = "disabled level output timestamp";
// Adjacent literals are joined with nothing between them, so each piece but the last needs the
// space at its end. Without it disable_expire and independent_cache would become one name and both
// keys would be refused.
const char *const dns = "servers rules final reverse_mapping strategy disable_cache disable_expire "
                        "independent_cache cache_capacity client_subnet";
// Shared by DNS servers, outbounds and some route actions. server and server_port stand here,
// which is why the vless and hysteria2 lists leave them out.
const char *const dialer = "detour bind_interface inet4_bind_address inet6_bind_address bind_address_no_port "
                           "protect_path routing_mark reuse_addr netns connect_timeout tcp_fast_open "
                           "tcp_multi_path disable_tcp_keep_alive tcp_keep_alive tcp_keep_alive_interval "
                           "udp_fragment domain_resolver network_strategy network_type fallback_network_type "
                           "fallback_delay domain_strategy server server_port";
// Holds the conditions of a route rule and action itself. readRoute adds outbound and the other
// keys that belong to an action, so a rule takes only those of its own.
const char *const rule = "type inbound ip_version network auth_user protocol client domain domain_suffix "
                         "domain_keyword domain_regex geosite source_geoip geoip source_ip_cidr "
                         "source_ip_is_private ip_cidr ip_is_private source_port source_port_range port "
                         "port_range process_name process_path process_path_regex package_name user user_id "
                         "clash_mode network_type network_is_expensive network_is_constrained wifi_ssid "
                         "wifi_bssid interface_address network_interface_address default_interface_address "
                         "preferred_by rule_set rule_set_ip_cidr_match_source invert "
                         "rule_set_ipcidr_match_source action";
// Has query_type and ip_accept_any, which the route rule list lacks, and holds outbound itself, so
// a DNS rule may carry that key with any accepted action.
const char *const dnsRule =
    "type inbound ip_version query_type network auth_user protocol domain domain_suffix "
    "domain_keyword domain_regex geosite source_geoip geoip ip_cidr ip_is_private "
    "ip_accept_any source_ip_cidr source_ip_is_private source_port source_port_range "
    "port port_range process_name process_path process_path_regex package_name user "
    "user_id outbound clash_mode network_type network_is_expensive "
    "network_is_constrained wifi_ssid wifi_bssid interface_address "
    "network_interface_address default_interface_address rule_set "
    "rule_set_ip_cidr_match_source rule_set_ip_cidr_accept_empty invert "
    "rule_set_ipcidr_match_source action";
// network_strategy and fallback_delay are also dialer keys; readRoute passes both lists for
// route-options, direct and bypass, so the two names occur twice there.
const char *const routeOptions = "override_address override_port network_strategy fallback_delay "
                                 "udp_disable_domain_unmapping udp_connect udp_timeout tls_fragment "
                                 "tls_fragment_fallback_delay tls_record_fragment";
// Serves both the resolve action of a route rule and a DNS rule that routes, so a name added here
// is accepted in both.
const char *const resolve = "server strategy disable_cache rewrite_ttl client_subnet";
// Of these readInbounds itself looks at stack, address and tag. inet4_address and inet6_address
// are accepted names that its prefix test does not cover.
const char *const tun =
    "type tag interface_name mtu address auto_route iproute2_table_index iproute2_rule_index "
    "auto_redirect auto_redirect_input_mark auto_redirect_output_mark "
    "auto_redirect_reset_mark auto_redirect_nfqueue "
    "auto_redirect_iproute2_fallback_rule_index exclude_mptcp loopback_address "
    "strict_route route_address route_address_set route_exclude_address "
    "route_exclude_address_set include_interface exclude_interface include_uid "
    "include_uid_range exclude_uid exclude_uid_range include_android_user "
    "include_package exclude_package udp_timeout stack platform sniff "
    "sniff_override_destination sniff_timeout domain_strategy "
    "udp_disable_domain_unmapping gso inet4_address inet6_address inet4_route_address "
    "inet6_route_address inet4_route_exclude_address inet6_route_exclude_address "
    "endpoint_independent_nat";
const char *const mixed = "type tag listen listen_port bind_interface routing_mark reuse_addr netns "
                          "disable_tcp_keep_alive tcp_keep_alive tcp_keep_alive_interval tcp_fast_open "
                          "tcp_multi_path udp_fragment udp_timeout detour proxy_protocol "
                          "proxy_protocol_accept_no_header sniff sniff_override_destination sniff_timeout "
                          "domain_strategy udp_disable_domain_unmapping users domain_resolver "
                          "set_system_proxy tls";
const char *const vless = "uuid flow network tls multiplex transport packet_encoding";
const char *const hysteria2 =
    "server_ports hop_interval up_mbps down_mbps obfs password network tls brutal_debug";
// Complete in itself, with type and tag but without the dialer keys, so a group that carries a
// detour or a server is refused.
const char *const urltest =
    "type tag outbounds url interval tolerance idle_timeout interrupt_exist_connections";
const char *const direct = "override_address override_port proxy_protocol";
// utls and reality are objects of their own; readTls checks their keys against short lists it
// holds itself.
const char *const tls = "enabled disable_sni server_name insecure alpn min_version max_version cipher_suites "
                        "curve_preferences certificate certificate_path certificate_public_key_sha256 "
                        "client_certificate client_certificate_path client_key client_key_path fragment "
                        "fragment_fallback_delay record_fragment kernel_tx kernel_rx ech utls reality";
const char *const route = "geoip geosite rules rule_set final find_process auto_detect_interface "
                          "override_android_vpn default_interface default_mark default_domain_resolver "
                          "default_network_strategy default_network_type default_fallback_network_type "
                          "default_fallback_delay";
// v2ray_api and debug are accepted names; readExperimental opens only the other two.
const char *const experimental = "cache_file clash_api v2ray_api debug";
const char *const cacheFile = "enabled path cache_id store_fakeip store_rdrc rdrc_timeout";
const char *const clashApi = "external_controller external_ui external_ui_download_url "
                             "external_ui_download_detour secret default_mode access_control_allow_origin "
                             "access_control_allow_private_network cache_file cache_id store_mode "
                             "store_selected store_fakeip";
} // namespace keys

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Some keys have no entry: rule_set, for one, is a list of tags in a rule but a list of
// objects in route, and the readers handle each case themselves.
const QHash<QString, Kind> &kinds()
{
    static const QHash<QString, Kind> table = [] {
        QHash<QString, Kind> t;
        // insert replaces an earlier entry, so a name put in two of these loops would take the
        // kind of the later one.
        for (const char *k : {"type",
                              "tag",
                              "server",
                              "level",
                              "output",
                              "final",
                              "strategy",
                              "flow",
                              "uuid",
                              "password",
                              "server_name",
                              "fingerprint",
                              "public_key",
                              "short_id",
                              "url",
                              "download_detour",
                              "format",
                              "listen",
                              "interface_name",
                              "stack",
                              "external_controller",
                              "secret",
                              "path",
                              "detour",
                              "action",
                              "outbound",
                              "method",
                              "default_domain_resolver",
                              "cache_id",
                              "default_mode"})
            t.insert(QLatin1String(k), Kind::Text);
        for (const char *k :
             {"enabled", "disabled", "timestamp", "auto_route", "strict_route", "ip_is_private",
              "find_process", "auto_detect_interface", "disable_cache", "invert", "insecure", "disable_sni",
              "store_fakeip", "store_rdrc", "independent_cache", "disable_expire", "reverse_mapping",
              "interrupt_exist_connections"})
            t.insert(QLatin1String(k), Kind::Bool);
        for (const char *k : {"mtu", "tolerance", "up_mbps", "down_mbps", "cache_capacity"})
            t.insert(QLatin1String(k), Kind::Int);
        // uint16 in the option types: a larger number fails the decode.
        for (const char *k : {"listen_port", "server_port", "override_port"})
            t.insert(QLatin1String(k), Kind::Port);
        for (const char *k : {"interval", "idle_timeout", "update_interval", "timeout", "connect_timeout",
                              "fallback_delay", "hop_interval", "rdrc_timeout", "sniff_timeout",
                              "udp_timeout", "tcp_keep_alive", "tcp_keep_alive_interval"})
            t.insert(QLatin1String(k), Kind::Duration);
        // These keys hold lists of strings; readInbounds, for one, walks the address of a tun
        // inbound entry by entry.
        for (const char *k : {"domain", "domain_suffix", "domain_keyword", "domain_regex", "alpn", "address",
                              "protocol", "ip_cidr", "sniffer"})
            t.insert(QLatin1String(k), Kind::Texts);
        return t;
    }();
    return table;
}

} // namespace engine_schema
